#pragma once
// A fan-out budget (per source address or per room) that sheds the unreliable streams in a fixed
// order when it runs short: transforms as soon as less than half of it is left, state updates when it
// is empty, reliable messages never (they are charged, so they push the streams out, but a reliable
// message that is dropped breaks the receivers' view of the room; its sender is held to the per-client
// and per-call rates instead).
#include <algorithm>
#include <cstdint>

namespace rf::relay {

enum class StreamKind : uint8_t { Reliable, State, Transform };

class StreamBudget {
 public:
  StreamBudget(double rate_per_second, double burst)
      : rate_(std::max(rate_per_second, 1.0)), burst_(std::max(burst, 1.0)), tokens_(burst_) {}

  // Takes `cost` units for one message of `kind` at `now_ms` (monotonic); false when it is shed.
  [[nodiscard]] bool take(StreamKind kind, double cost, uint64_t now_ms) {
    refill(now_ms);
    switch (kind) {
      case StreamKind::Transform:
        if (tokens_ - cost < burst_ / 2) return false;
        break;
      case StreamKind::State:
        if (tokens_ < cost) return false;
        break;
      case StreamKind::Reliable:
        // Debt is bounded so that a reliable burst cannot silence the streams for long.
        tokens_ = std::max(tokens_ - cost, -burst_);
        return true;
    }
    tokens_ -= cost;
    return true;
  }
  double left() const { return tokens_; }

 private:
  void refill(uint64_t now_ms) {
    if (now_ms > last_ms_) tokens_ = std::min(burst_, tokens_ + rate_ * double(now_ms - last_ms_) / 1000.0);
    last_ms_ = std::max(last_ms_, now_ms);
  }

  double rate_;
  double burst_;
  double tokens_;
  uint64_t last_ms_ = 0;
};

}  // namespace rf::relay
