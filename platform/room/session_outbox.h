#pragma once
// Bundles the frames a client sends into as few packets as possible: reliable and unreliable apart,
// each packet below the relay's size limit, reliable ones sent first.
#include <vector>

#include "transport.h"
#include "wire.h"

namespace rf::room {

class SessionOutbox {
 public:
  void set_packet_limit(size_t bytes) { limit_ = bytes; }

  // Encodes and queues a message; false (nothing queued) when it breaks its field ranges or would not
  // fit in one packet.
  template <class M>
  [[nodiscard]] bool queue(const M& message, Delivery delivery) {
    scratch_.clear();
    if (!encode(message, scratch_) || scratch_.size() > limit_) return false;
    append(delivery == Delivery::Reliable ? reliable_ : unreliable_, delivery);
    return true;
  }
  void flush(ClientTransport& transport);
  void clear();
  bool empty() const { return reliable_.packets.empty() && unreliable_.packets.empty(); }

 private:
  struct Lane {
    std::vector<std::vector<uint8_t>> packets;  // the last one is still being filled
  };
  void append(Lane& lane, Delivery delivery);

  // Unreliable packets stay below one datagram; ENet would fragment bigger ones reliably.
  static constexpr size_t kUnreliablePacketBytes = 1200;
  size_t limit_ = 4096;
  Lane reliable_;
  Lane unreliable_;
  std::vector<uint8_t> scratch_;
};

}  // namespace rf::room
