#pragma once
// Clips by name, read once from FOLDER/NAME.wav and kept for the process (so the audio thread
// never frees one). A name that fails is remembered as silent and reported once.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "sound_clip.h"
#include "wav_file.h"

namespace rf::sound {

struct ClipCacheLimits {
  size_t max_clips = 64;               // distinct names; more are refused
  size_t max_total_bytes = 64u << 20;  // decoded samples of all clips together
  WavLimits wav;
};

class ClipCache {
 public:
  ClipCache(std::string folder, int rate, ClipCacheLimits limits = {});

  // The clip, or null (play nothing). On the first failure for a name `error` says why; later
  // calls for that name return null and leave `error` empty.
  std::shared_ptr<const SoundClip> get(const std::string& name, std::string& error);
  size_t size() const { return clips_.size(); }
  size_t total_bytes() const { return total_bytes_; }

  // Clip names are plain words: letters, digits, '_' and '-', at most 64 characters.
  static bool valid_name(const std::string& name);

 private:
  std::string folder_;
  int rate_;
  ClipCacheLimits limits_;
  std::map<std::string, std::shared_ptr<const SoundClip>> clips_;  // null: failed
  size_t total_bytes_ = 0;
};

}  // namespace rf::sound
