/*
 * Packs encoded frames into each lane's last packet, then hands both lanes to the transport and
 * empties them.
 */
#include "session_outbox.h"

#include <algorithm>

namespace rf::room {

void SessionOutbox::append(Lane& lane, Delivery delivery) {
  const size_t cap = delivery == Delivery::Reliable ? limit_ : std::min(limit_, kUnreliablePacketBytes);
  // A frame is never split: at a cap of 1200, with 1000 bytes waiting, a 300-byte frame starts a
  // new packet.
  if (lane.packets.empty() || lane.packets.back().size() + scratch_.size() > cap) lane.packets.emplace_back();
  lane.packets.back().insert(lane.packets.back().end(), scratch_.begin(), scratch_.end());
}

void SessionOutbox::flush(ClientTransport& transport) {
  for (const auto& packet : reliable_.packets) transport.send(packet, Delivery::Reliable);
  for (const auto& packet : unreliable_.packets) transport.send(packet, Delivery::Unreliable);
  // Taken before clear(), after which empty() is true.
  const bool sent = !empty();
  clear();
  if (sent) transport.flush();
}

void SessionOutbox::clear() {
  reliable_.packets.clear();
  unreliable_.packets.clear();
}

}  // namespace rf::room
