#include "transform_interpolator.h"

#include <cmath>

namespace rf::room {
namespace {

Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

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

void TransformInterpolator::push(const TransformSample& sample, uint64_t local_ms) {
  // The sender's 32-bit millisecond clock wraps; differences between samples do not.
  const int64_t sender = count_ == 0 ? sample.time_ms
                                     : last_sender_ms_ + static_cast<int32_t>(sample.time_ms - last_raw_ms_);
  if (count_ > 0 && sender <= last_sender_ms_) return;
  const int64_t offset = static_cast<int64_t>(local_ms) - sender;
  if (count_ == 0 || offset < offset_ms_) offset_ms_ = offset;
  last_raw_ms_ = sample.time_ms;
  last_sender_ms_ = sender;
  ring_[head_] = Entry{sender, {sample.position, sample.rotation, sample.animator_bits}};
  head_ = (head_ + 1) % kKept;
  if (count_ < kKept) ++count_;
}

bool TransformInterpolator::pose_at(uint64_t local_ms, TransformPose& out) const {
  if (count_ == 0) return false;
  const int64_t when = static_cast<int64_t>(local_ms) - offset_ms_ - delay_ms_;
  if (when <= at(0).sender_ms) {
    out = at(0).pose;
    return true;
  }
  for (size_t i = 1; i < count_; ++i) {
    const Entry& b = at(i);
    if (when > b.sender_ms) continue;
    const Entry& a = at(i - 1);
    const float t = float(when - a.sender_ms) / float(b.sender_ms - a.sender_ms);
    out.position = lerp(a.pose.position, b.pose.position, t);
    out.rotation = nlerp(a.pose.rotation, b.pose.rotation, t);
    out.animator_bits = a.pose.animator_bits;
    return true;
  }
  out = at(count_ - 1).pose;
  return true;
}

}  // namespace rf::room
