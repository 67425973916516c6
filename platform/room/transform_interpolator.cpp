#include "transform_interpolator.h"

#include <algorithm>
#include <cmath>

namespace rf::room {
namespace {

// Steering of the playout clock: per millisecond of error, this much faster or slower, within the cap.
// Within the dead band the clock runs true: the target moves with every new arrival, and chasing it
// would make the copy's lag, and so its error, wander.
constexpr double kSteerPerMs = 0.002;
constexpr double kMaxSteer = 0.1;
constexpr double kSteerDeadBandMs = 10;
// Further off than this (a stall of this machine, a restart) the playout clock is set, not steered.
constexpr double kResetErrorMs = 1000;
// Once this many arrivals are known, the largest is taken as an outlier and the next one counts.
constexpr size_t kOutlierAfter = 20;
// Samples further apart than this many send intervals give no velocity to guess with.
constexpr double kMaxGuessGap = 4;

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) {
  return {static_cast<float>(a.x * s), static_cast<float>(a.y * s), static_cast<float>(a.z * s)};
}
float length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

Vec3 lerp(const Vec3& a, const Vec3& b, double t) { return a + (b - a) * t; }

Quat nlerp(const Quat& a, const Quat& b, float t) {
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const float s = dot < 0 ? -1.0f : 1.0f;  // the shorter way round
  const float u = 1 - t;
  Quat q{u * a.x + s * t * b.x, u * a.y + s * t * b.y, u * a.z + s * t * b.z, u * a.w + s * t * b.w};
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n == 0) return b;
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

}  // namespace

int64_t TransformInterpolator::unwrap(uint32_t sender_ms) const {
  // The sender's 32-bit millisecond clock wraps; differences between samples do not.
  if (!has_clock_) return sender_ms;
  return last_sender_ms_ + static_cast<int32_t>(sender_ms - last_raw_ms_);
}

void TransformInterpolator::clear() {
  count_ = 0;
  has_clock_ = false;
  late_count_ = late_head_ = 0;
  playing_ = false;
  correction_ = {};
  carry_over_ = have_shown_;  // the next samples are eased in from where the copy stands
}

int64_t TransformInterpolator::base_offset() const { return std::min(min_now_, min_before_); }

void TransformInterpolator::note_arrival(int64_t offset, uint64_t local_ms) {
  // The least delay of the last one to two half windows: a route that got slower is followed.
  if (local_ms - window_start_ms_ >= settings_.window_ms / 2) {
    min_before_ = min_now_;
    min_now_ = offset;
    window_start_ms_ = local_ms;
  } else {
    min_now_ = std::min(min_now_, offset);
  }
  late_[late_head_] = offset - base_offset();
  late_head_ = (late_head_ + 1) % kLateKept;
  late_count_ = std::min(late_count_ + 1, kLateKept);
}

double TransformInterpolator::target_delay_ms() const {
  std::array<int64_t, kLateKept> sorted{};
  std::copy_n(late_.begin(), late_count_, sorted.begin());
  std::sort(sorted.begin(), sorted.begin() + late_count_, std::greater<>());
  const double spread = late_count_ == 0 ? 0.0 : double(sorted[late_count_ >= kOutlierAfter ? 1 : 0]);
  // The next sample is due one interval after the newest, and may come as late as the spread says.
  const double want = interval_ms_ + spread + settings_.margin_ms;
  return std::clamp(want, double(settings_.min_delay_ms), double(settings_.max_delay_ms));
}

void TransformInterpolator::restart(int64_t sender, uint64_t local_ms) {
  count_ = 0;
  min_now_ = min_before_ = static_cast<int64_t>(local_ms) - sender;
  window_start_ms_ = local_ms;
  late_count_ = late_head_ = 0;
  playing_ = false;
  correction_ = {};
  carry_over_ = have_shown_;
}

void TransformInterpolator::push(const TransformSample& sample, uint64_t local_ms) {
  int64_t sender = unwrap(sample.time_ms);
  int64_t offset = static_cast<int64_t>(local_ms) - sender;
  if (!has_clock_) {
    has_clock_ = true;
    sender = sample.time_ms;
    offset = static_cast<int64_t>(local_ms) - sender;
    min_now_ = min_before_ = offset;
    window_start_ms_ = local_ms;
  } else if (count_ > 0 && std::llabs(offset - base_offset()) > int64_t(settings_.clock_jump_ms)) {
    // Far from any delay the link has shown: the sender's clock jumped (a restart, a new clock).
    ++clock_resets_;
    restart(sender, local_ms);
  }
  last_raw_ms_ = sample.time_ms;
  last_sender_ms_ = sender;

  size_t at = 0;
  while (at < count_ && samples_[at].sender_ms < sender) ++at;
  if (at < count_ && samples_[at].sender_ms == sender) {
    ++duplicates_;
    return;
  }
  if (count_ == kKept && at == 0) return;  // older than everything kept
  note_arrival(offset, local_ms);
  if (at < count_) {
    ++reordered_;
  } else if (count_ > 0) {
    // A lost sample makes one gap twice as long; the estimate follows a slower sender within a few.
    const double gap = double(sender - samples_[count_ - 1].sender_ms);
    interval_ms_ = 0.9 * interval_ms_ + 0.1 * std::min(gap, 1.5 * interval_ms_);
  }
  const Vec3 before = playing_ ? sample_position(render_ms_) : Vec3{};
  if (count_ == kKept) {
    std::move(samples_.begin() + 1, samples_.end(), samples_.begin());
    --count_;
    --at;
  }
  std::move_backward(samples_.begin() + at, samples_.begin() + count_, samples_.begin() + count_ + 1);
  samples_[at] = Entry{sender, {sample.position, sample.rotation, sample.animator_bits}};
  ++count_;
  if (!playing_) return;
  // What the copy shows now should not jump because a sample corrected the guess: the difference
  // is eased out in pose_at, unless it is too large to be a guess gone wrong.
  correction_ = correction_ + (before - sample_position(render_ms_));
  if (length(correction_) > settings_.snap_distance) {
    correction_ = {};
    ++snaps_;
  }
}

size_t TransformInterpolator::bracket(double t) const {
  size_t i = 0;
  while (i < count_ && double(samples_[i].sender_ms) <= t) ++i;
  return i;
}

Vec3 TransformInterpolator::sample_position(double t, bool* extrapolated) const {
  if (count_ == 1 || t <= double(samples_[0].sender_ms)) return samples_[0].pose.position;
  const size_t i = bracket(t);
  if (i < count_) {
    const Entry& a = samples_[i - 1];
    const Entry& b = samples_[i];
    // A jump beyond the snap distance is shown as a jump, at its own time.
    if (length(b.pose.position - a.pose.position) > settings_.snap_distance) return a.pose.position;
    return lerp(a.pose.position, b.pose.position, (t - double(a.sender_ms)) / double(b.sender_ms - a.sender_ms));
  }
  // Past the newest sample: along the last velocity, for a short while only.
  const Entry& last = samples_[count_ - 1];
  const Entry& prev = samples_[count_ - 2];
  const double gap = double(last.sender_ms - prev.sender_ms);
  const Vec3 step = last.pose.position - prev.pose.position;
  if (gap <= 0 || gap > kMaxGuessGap * interval_ms_ || length(step) > settings_.snap_distance) return last.pose.position;
  const double ahead = std::min(t - double(last.sender_ms), double(settings_.max_extrapolation_ms));
  if (extrapolated && ahead > 0 && length(step) > 0) *extrapolated = true;
  return last.pose.position + step * (ahead / gap);
}

bool TransformInterpolator::pose_at(uint64_t local_ms, TransformPose& out) {
  if (count_ == 0) return false;
  const double goal = double(local_ms) - double(base_offset()) - target_delay_ms();
  double dt = 0;
  if (!playing_) {
    render_ms_ = goal;
    playing_ = true;
  } else {
    dt = local_ms > last_local_ms_ ? double(local_ms - last_local_ms_) : 0.0;
    const double error = goal - (render_ms_ + dt);
    if (std::abs(error) > kResetErrorMs)
      render_ms_ = goal;
    else if (std::abs(error) <= kSteerDeadBandMs)
      render_ms_ += dt;
    else
      render_ms_ += dt * (1 + std::clamp((error - std::copysign(kSteerDeadBandMs, error)) * kSteerPerMs, -kMaxSteer, kMaxSteer));
  }
  last_local_ms_ = local_ms;
  delay_ms_ = double(local_ms) - double(base_offset()) - render_ms_;

  bool extrapolated = false;
  const Vec3 raw = sample_position(render_ms_, &extrapolated);
  if (extrapolated) ++extrapolated_frames_;
  if (carry_over_) {
    carry_over_ = false;
    correction_ = last_shown_ - raw;
    if (length(correction_) > settings_.snap_distance) {
      correction_ = {};
      ++snaps_;
    }
  } else if (dt > 0) {
    correction_ = correction_ * std::exp(-dt / std::max(1u, settings_.ease_ms));
  }
  out.position = raw + correction_;

  const size_t i = bracket(render_ms_);
  const Entry& a = samples_[i == 0 ? 0 : i - 1];
  out.animator_bits = a.pose.animator_bits;
  if (i == 0 || i >= count_) {
    out.rotation = a.pose.rotation;
  } else {
    const Entry& b = samples_[i];
    const float u = static_cast<float>((render_ms_ - double(a.sender_ms)) / double(b.sender_ms - a.sender_ms));
    out.rotation = nlerp(a.pose.rotation, b.pose.rotation, u);
  }
  last_shown_ = out.position;
  have_shown_ = true;
  return true;
}

}  // namespace rf::room
