#pragma once
// Smooths a remote copy's position and rotation between the owner's samples. The copy is shown on
// a playout clock that runs behind the owner's: far enough behind the least-delayed sample to ride
// out the jitter measured lately (a bounded jitter buffer), steered gently (a few per cent faster
// or slower) rather than jumped when that delay changes. When the newest sample is late the copy
// carries on along its last velocity for a short while; when the truth arrives, the difference is
// eased out. Only a jump beyond the snap distance is shown at once. Engine-independent; the glue
// feeds it TransformReceived events and reads it each frame.
#include <array>
#include <cstdint>

#include "wire_messages.h"

namespace rf::room {

struct TransformPose {
  Vec3 position;
  Quat rotation;
  uint32_t animator_bits = 0;
};

struct InterpolationSettings {
  uint32_t min_delay_ms = 20;           // the playout delay's floor, above the least-delayed sample
  uint32_t max_delay_ms = 400;          // its ceiling: the jitter buffer's bound
  uint32_t margin_ms = 10;              // headroom over the measured spread of arrivals
  uint32_t max_extrapolation_ms = 200;  // no guessing further than this past the newest sample
  uint32_t ease_ms = 100;               // time constant of the eased return after a wrong guess
  float snap_distance = 8;              // a correction or a jump between samples beyond this shows at once
  uint32_t clock_jump_ms = 2000;        // a sample this far off the expected time: the sender's clock jumped
  uint32_t window_ms = 4000;            // how long the least delay seen is remembered
};

class TransformInterpolator {
 public:
  explicit TransformInterpolator(InterpolationSettings settings = {}) : settings_(settings) {}

  // Adds a sample as it arrives (`local_ms`: the receiver's monotonic clock). Duplicates are
  // dropped; a reordered sample is put in its place.
  void push(const TransformSample& sample, uint64_t local_ms);
  // The pose to show at `local_ms` (which must not go back); false until the first sample.
  bool pose_at(uint64_t local_ms, TransformPose& out);
  // The sender time being shown (valid after the first pose); samples stamped up to it are due.
  int64_t playout_sender_ms() const { return static_cast<int64_t>(render_ms_); }
  // The sender time of `sample` on this interpolator's unwrapped clock (as push() would place it).
  int64_t unwrap(uint32_t sender_ms) const;
  // Forgets the samples and the sender's clock (a new owner sends on its own clock); the copy is
  // eased from where it stands to the next samples.
  void clear();

  // What it measured: the playout delay above the least-delayed sample, the spread of arrivals,
  // the owner's send interval; and what it did.
  double delay_ms() const { return delay_ms_; }
  double target_delay_ms() const;
  double interval_ms() const { return interval_ms_; }
  uint64_t duplicates() const { return duplicates_; }
  uint64_t reordered() const { return reordered_; }
  uint64_t clock_resets() const { return clock_resets_; }
  uint64_t extrapolated_frames() const { return extrapolated_frames_; }
  uint64_t snaps() const { return snaps_; }

 private:
  struct Entry {
    int64_t sender_ms = 0;  // sender clock, unwrapped
    TransformPose pose;
  };
  static constexpr size_t kKept = 32;
  static constexpr size_t kLateKept = 48;

  Vec3 sample_position(double t, bool* extrapolated = nullptr) const;
  size_t bracket(double t) const;  // index of the first sample later than t (count_ when none)
  void note_arrival(int64_t offset, uint64_t local_ms);
  int64_t base_offset() const;
  void restart(int64_t sender, uint64_t local_ms);

  InterpolationSettings settings_;
  std::array<Entry, kKept> samples_{};  // in sender order
  size_t count_ = 0;
  bool has_clock_ = false;
  uint32_t last_raw_ms_ = 0;       // the latest arrival's raw time, for unwrapping
  int64_t last_sender_ms_ = 0;     // and its unwrapped time
  // The least delayed arrival (local - sender) over two half windows.
  int64_t min_now_ = 0, min_before_ = 0;
  uint64_t window_start_ms_ = 0;
  std::array<int64_t, kLateKept> late_{};  // how much later than the least-delayed sample each arrival came
  size_t late_count_ = 0, late_head_ = 0;
  double interval_ms_ = 50;
  // Playout.
  bool playing_ = false;
  double render_ms_ = 0;      // sender time being shown
  double delay_ms_ = 0;       // local - base - render
  uint64_t last_local_ms_ = 0;
  Vec3 correction_{};         // shown minus computed, eased toward zero
  bool have_shown_ = false;
  Vec3 last_shown_{};
  bool carry_over_ = false;   // after a restart, ease from the last shown position
  uint64_t duplicates_ = 0, reordered_ = 0, clock_resets_ = 0, extrapolated_frames_ = 0, snaps_ = 0;
};

}  // namespace rf::room
