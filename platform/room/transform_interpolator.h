#pragma once
// Smooths a remote copy's position and rotation between the owner's samples: the copy is shown a
// little behind real time, blending the two samples around that moment. Engine-independent; the
// glue feeds it TransformReceived events and reads it each frame.
#include <array>
#include <cstdint>

#include "wire_messages.h"

namespace rf::room {

struct TransformPose {
  Vec3 position;
  Quat rotation;
  uint32_t animator_bits = 0;
};

class TransformInterpolator {
 public:
  // `delay_ms`: how far behind the newest sample the copy is shown; two send intervals is typical.
  explicit TransformInterpolator(uint32_t delay_ms = 100) : delay_ms_(delay_ms) {}

  // Adds a sample as it arrives (`local_ms`: the receiver's monotonic clock). Samples older than the
  // newest one (reordered datagrams) are ignored.
  void push(const TransformSample& sample, uint64_t local_ms);
  // The pose to show at `local_ms`; false until the first sample. Before the oldest kept sample it
  // shows that one, after the newest it holds the newest (no guessing ahead).
  bool pose_at(uint64_t local_ms, TransformPose& out) const;
  void clear() { count_ = 0; }

 private:
  struct Entry {
    int64_t sender_ms = 0;  // sender clock, unwrapped
    TransformPose pose;
  };
  static constexpr size_t kKept = 8;

  const Entry& at(size_t i) const { return ring_[(head_ + kKept - count_ + i) % kKept]; }

  uint32_t delay_ms_;
  std::array<Entry, kKept> ring_{};
  size_t head_ = 0;   // next slot to write
  size_t count_ = 0;
  uint32_t last_raw_ms_ = 0;
  int64_t last_sender_ms_ = 0;
  int64_t offset_ms_ = 0;  // local - sender, the smallest seen (the least delayed sample)
};

}  // namespace rf::room
