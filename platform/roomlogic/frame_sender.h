#pragma once
// Encodes a message once and hands the frame to any number of peers, counting what goes out.
#include <vector>

#include "relay_output.h"
#include "relay_stats.h"
#include "wire.h"

namespace rf::relay {

class FrameSender {
 public:
  FrameSender(RelayOutput& output, RelayStats& stats) : output_(output), stats_(stats) {}

  // Encodes into a scratch buffer; the view is valid until the next encode. Empty if refused.
  template <class M>
  [[nodiscard]] ByteView encode(const M& message) {
    scratch_.clear();
    if (!room::encode(message, scratch_)) return {};
    return scratch_;
  }

  void send(PeerId peer, ByteView frame, Delivery delivery) {
    if (frame.empty()) return;
    stats_.messages_out.add();
    stats_.bytes_out.add(frame.size());
    output_.send(peer, frame, delivery);
  }

  template <class M>
  void send(PeerId peer, const M& message, Delivery delivery = Delivery::Reliable) {
    send(peer, encode(message), delivery);
  }

  void close(PeerId peer, room::DisconnectCause cause) { output_.close(peer, cause); }
  uint64_t send_allowance(PeerId peer) const { return output_.send_allowance(peer); }

 private:
  RelayOutput& output_;
  RelayStats& stats_;
  std::vector<uint8_t> scratch_;
};

}  // namespace rf::relay
