#pragma once
// Building blocks of the relay's attack drills (the attack tool and the loopback tests): UDP sockets
// bound to any loopback address (Linux routes all of 127/8 to lo, so one machine can play many
// sources), raw transport connect datagrams, and the connect-token exchange done by hand.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "connect_token.h"

namespace rf::bench {

// A UDP socket on 127.a.b.c (any free port), sending to one relay.
class SourceSocket {
 public:
  SourceSocket(uint32_t loopback_host, uint16_t relay_port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(loopback_host);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    relay_.sin_family = AF_INET;
    relay_.sin_port = htons(relay_port);
    relay_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~SourceSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  SourceSocket(const SourceSocket&) = delete;
  SourceSocket& operator=(const SourceSocket&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool send(const void* data, size_t size) {
    return ::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&relay_), sizeof relay_) ==
           static_cast<ssize_t>(size);
  }
  // One datagram, waiting at most `timeout_ms`; empty when none came.
  std::vector<uint8_t> receive(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return {};
    std::vector<uint8_t> buffer(2048);
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buffer;
  }
  // The relay's connect token for this socket; false when it does not answer in time.
  bool fetch_token(uint32_t& token, int attempts = 10) {
    for (int i = 0; i < attempts; ++i) {
      const auto request = room::connect_token::make_request(0x5EED0000u + uint32_t(i));
      send(request.data(), request.size());
      const std::vector<uint8_t> reply = receive(200);
      if (room::connect_token::parse_reply(reply, 0x5EED0000u + uint32_t(i), token)) return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
  sockaddr_in relay_{};
};

// A distinct loopback address per index: 127.(20 + i / 64000).(i / 250 % 256).(1 + i % 250).
inline uint32_t loopback_source(uint32_t i) {
  return (127u << 24) | ((20u + i / 64000) << 16) | (((i / 250) % 256) << 8) | (1 + i % 250);
}

// What ENet sends to open a connection: a header for peer 0xFFF and one connect command whose user
// data field carries `token`.
inline std::vector<uint8_t> connect_datagram(uint32_t token, uint32_t connect_id) {
  std::vector<uint8_t> out(4 + sizeof(ENetProtocolConnect));
  const uint16_t peer = ENET_HOST_TO_NET_16(uint16_t(ENET_PROTOCOL_MAXIMUM_PEER_ID) | uint16_t(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
  std::memcpy(out.data(), &peer, 2);
  ENetProtocolConnect c{};
  c.header.command = uint8_t(ENET_PROTOCOL_COMMAND_CONNECT) | uint8_t(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
  c.header.channelID = 0xFF;
  c.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
  c.outgoingPeerID = 0;
  c.incomingSessionID = 0xFF;
  c.outgoingSessionID = 0xFF;
  c.mtu = ENET_HOST_TO_NET_32(1392);
  c.windowSize = ENET_HOST_TO_NET_32(32768);
  c.channelCount = ENET_HOST_TO_NET_32(2);
  c.packetThrottleInterval = ENET_HOST_TO_NET_32(5000);
  c.packetThrottleAcceleration = ENET_HOST_TO_NET_32(2);
  c.packetThrottleDeceleration = ENET_HOST_TO_NET_32(2);
  c.connectID = connect_id;
  c.data = ENET_HOST_TO_NET_32(token);
  std::memcpy(out.data() + 4, &c, sizeof c);
  return out;
}

}  // namespace rf::bench
