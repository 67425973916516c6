#pragma once
// Sorts each datagram the relay's socket receives before ENet sees it: a connect-token request, a
// connect (with the token it carries), traffic for a connected peer, or garbage that ENet would drop
// silently. Traffic that announces a packet over ENet's size limit is singled out: ENet would drop
// it unacknowledged, and the sender's reliable channel would stall behind it for good.
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>

namespace rf::relay {

struct DatagramKind {
  enum Type : uint8_t { TokenRequest, Connect, PeerTraffic, Oversize, Garbage } type = Garbage;
  uint32_t nonce = 0;       // TokenRequest
  uint32_t token = 0;       // Connect: the connect's user data
  uint32_t connect_id = 0;  // Connect: the connect's id (a resent connect repeats it)
  size_t peer_index = 0;    // PeerTraffic, Oversize
};

// `host` supplies the peers, the sender's address and the size limit; the datagram is its receive buffer.
DatagramKind classify_datagram(const ENetHost& host, const uint8_t* data, size_t length);

}  // namespace rf::relay
