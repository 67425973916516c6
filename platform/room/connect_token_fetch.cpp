#include "connect_token_fetch.h"

#include <random>
#include <thread>

#include "connect_token.h"
#include "steady_ms.h"

namespace rf::room {

void ConnectTokenFetch::start(ENetHost* host, const ENetAddress& relay, uint64_t now_ms, uint32_t retry_ms) {
  host_ = host;
  relay_ = relay;
  retry_ms_ = retry_ms;
  // Resends reuse this nonce, so a late reply to an earlier request can still match.
  nonce_ = std::random_device{}();
  done_ = false;
  send_request(now_ms);
}

void ConnectTokenFetch::send_request(uint64_t now_ms) {
  const connect_token::Datagram request = connect_token::make_request(nonce_);
  ENetBuffer buffer;
  buffer.data = const_cast<uint8_t*>(request.data());
  buffer.dataLength = request.size();
  enet_socket_send(host_->socket, &relay_, &buffer, 1);
  sent_ms_ = now_ms;
}

bool ConnectTokenFetch::poll(uint64_t now_ms) {
  // Once done, the socket is left unread, so later datagrams stay there for ENet.
  if (done_ || !host_) return done_;
  uint8_t data[64];
  // Bounded: a socket flooded with junk cannot keep the caller here.
  for (int i = 0; i < 64; ++i) {
    ENetAddress from{};
    ENetBuffer buffer;
    buffer.data = data;
    buffer.dataLength = sizeof data;
    const int n = enet_socket_receive(host_->socket, &from, &buffer, 1);
    if (n == 0) break;
    if (n < 0) continue;  // a truncated or failed read; the socket is still good
    if (from.host != relay_.host || from.port != relay_.port) continue;
    if (connect_token::parse_reply(ByteView(data, static_cast<size_t>(n)), nonce_, token_)) {
      done_ = true;
      return true;
    }
  }
  // now_ms must not lie behind sent_ms_, or the unsigned difference wraps and a resend goes out at
  // once.
  if (now_ms - sent_ms_ >= retry_ms_) send_request(now_ms);
  return false;
}

bool fetch_connect_token(ENetHost* host, const ENetAddress& relay, std::chrono::milliseconds timeout,
                         uint32_t& token) {
  ConnectTokenFetch fetch;
  const uint64_t start = steady_ms();
  fetch.start(host, relay, start);
  while (!fetch.poll(steady_ms())) {
    // Tested after a poll, so even a zero timeout reads the socket once.
    if (steady_ms() - start >= static_cast<uint64_t>(timeout.count())) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  token = fetch.token();
  return true;
}

}  // namespace rf::room
