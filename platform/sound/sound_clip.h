#pragma once
// A decoded clip: 16-bit samples at the mixer's rate, mono or stereo (interleaved).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rf::sound {

struct SoundClip {
  int rate = 44100;
  int channels = 1;  // 1 or 2
  std::vector<int16_t> samples;
  size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
  double seconds() const { return rate > 0 ? double(frames()) / rate : 0; }
};

}  // namespace rf::sound
