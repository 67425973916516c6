#pragma once
// Reads 16-bit PCM WAV files (mono or stereo), with limits: anything else is refused with a
// message that says what was found, never a crash and never a partial clip.
#include <cstddef>
#include <string>
#include <string_view>

#include "sound_clip.h"

namespace rf::sound {

struct WavLimits {
  size_t max_file_bytes = 16u << 20;  // larger files are refused before they are read
  double max_seconds = 600;           // longer clips are refused
  int min_rate = 8000;
  int max_rate = 192000;
};

// Decodes a whole file's bytes. False with `error` (no file name) when the bytes are not a clip.
[[nodiscard]] bool parse_wav(std::string_view bytes, const WavLimits& limits, SoundClip& out, std::string& error);

// Reads and decodes `path`, then converts it to `rate` (linear interpolation) when it differs.
// False with `error` ("PATH: why").
[[nodiscard]] bool load_wav(const std::string& path, const WavLimits& limits, int rate, SoundClip& out, std::string& error);

// The clip at another sample rate (linear interpolation); the same clip when the rates match.
SoundClip resample(const SoundClip& clip, int rate);

}  // namespace rf::sound
