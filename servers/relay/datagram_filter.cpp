#include "datagram_filter.h"

#include <cstring>

#include "connect_token.h"

namespace rf::relay {
namespace {

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Walks the commands of a datagram for a known peer; true when one announces an oversized packet.
bool announces_oversize(const ENetHost& host, const uint8_t* data, size_t length, size_t offset) {
  // A malformed or cut-off command ends the walk with false, so it counts as ordinary peer
  // traffic.
  while (offset + sizeof(ENetProtocolCommandHeader) <= length) {
    const uint8_t command = data[offset] & ENET_PROTOCOL_COMMAND_MASK;
    if (command == ENET_PROTOCOL_COMMAND_NONE || command >= ENET_PROTOCOL_COMMAND_COUNT) return false;
    const size_t size = enet_protocol_command_size(command);
    if (size == 0 || offset + size > length) return false;
    ENetProtocol c;
    // Copied because `data` need not be aligned for the struct; only the bytes of this command are
    // taken, which the check above found present.
    std::memcpy(&c, data + offset, size);
    size_t payload = 0;
    switch (command) {
      case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: payload = ENET_NET_TO_HOST_16(c.sendReliable.dataLength); break;
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE: payload = ENET_NET_TO_HOST_16(c.sendUnreliable.dataLength); break;
      case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED: payload = ENET_NET_TO_HOST_16(c.sendUnsequenced.dataLength); break;
      case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
        payload = ENET_NET_TO_HOST_16(c.sendFragment.dataLength);
        // Each fragment is small by itself, so the size of the whole packet it belongs to is what
        // has to be compared.
        if (ENET_NET_TO_HOST_32(c.sendFragment.totalLength) > host.maximumPacketSize) return true;
        break;
      default: break;
    }
    if (payload > host.maximumPacketSize) return true;
    // The payload may reach past the end of the datagram; the loop condition then stops the walk.
    offset += size + payload;
  }
  return false;
}

}  // namespace

DatagramKind classify_datagram(const ENetHost& host, const uint8_t* data, size_t length) {
  DatagramKind kind;
  const room::ByteView bytes(data, length);
  if (room::connect_token::has_magic(bytes)) {
    if (room::connect_token::parse_request(bytes, kind.nonce)) kind.type = DatagramKind::TokenRequest;
    return kind;
  }
  if (length < 2) return kind;
  const uint16_t word = read16(data);
  const uint16_t flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
  const uint16_t session = (word & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
  const uint16_t peer_id = word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  // The relay compresses nothing and checks no checksums: a compressed datagram is not for it.
  if (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return kind;
  const size_t header = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : 2;
  if (length < header + sizeof(ENetProtocolCommandHeader)) return kind;
  if (peer_id == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
    // No connection yet: ENet reads nothing but a connect here.
    if ((data[header] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT ||
        length < header + sizeof(ENetProtocolConnect))
      return kind;
    ENetProtocolConnect connect;
    std::memcpy(&connect, data + header, sizeof connect);
    kind.type = DatagramKind::Connect;
    kind.token = ENET_NET_TO_HOST_32(connect.data);
    kind.connect_id = connect.connectID;
    return kind;
  }
  if (peer_id >= host.peerCount) return kind;
  const ENetPeer& peer = host.peers[peer_id];
  // The checks ENet itself makes before it reads a datagram for a peer.
  if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.state == ENET_PEER_STATE_ZOMBIE) return kind;
  if (peer.address.host != host.receivedAddress.host || peer.address.port != host.receivedAddress.port) return kind;
  if (peer.outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && session != peer.incomingSessionID) return kind;
  kind.peer_index = peer_id;
  kind.type = announces_oversize(host, data, length, header) ? DatagramKind::Oversize : DatagramKind::PeerTraffic;
  return kind;
}

}  // namespace rf::relay
