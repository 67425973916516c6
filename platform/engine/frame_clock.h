#pragma once
// Frame time, game time, unscaled time and the time scale.
#include <cstdint>

namespace rf {

class FrameClock {
 public:
  // Advances by one frame of `unscaled_step` seconds of real time.
  void advance(double unscaled_step) {
    unscaled_delta_ = static_cast<float>(unscaled_step);
    delta_ = static_cast<float>(unscaled_step * time_scale_);
    unscaled_time_ += unscaled_step;
    time_ += unscaled_step * time_scale_;
    ++frame_;
  }

  float delta() const { return delta_; }                 // scaled frame time
  float unscaled_delta() const { return unscaled_delta_; }
  double time() const { return time_; }                  // game time: sums scaled frame times
  double unscaled_time() const { return unscaled_time_; } // real time since start
  float time_scale() const { return time_scale_; }
  void set_time_scale(float s) { time_scale_ = s < 0 ? 0 : s; }
  uint64_t frame() const { return frame_; }

 private:
  float delta_ = 0, unscaled_delta_ = 0;
  double time_ = 0, unscaled_time_ = 0;
  float time_scale_ = 1;
  uint64_t frame_ = 0;
};

}  // namespace rf
