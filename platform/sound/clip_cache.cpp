/*
 * Serves decoded clips by name from one map. A request tries the map, then the count limit, the
 * name's spelling, the file and last the byte budget. The outcome of a load, null included, is
 * stored, so a file is read at most once per name.
 */
#include "clip_cache.h"

#include <algorithm>

namespace rf::sound {

ClipCache::ClipCache(std::string folder, int rate, ClipCacheLimits limits)
    : folder_(std::move(folder)), rate_(rate), limits_(limits) {}

bool ClipCache::valid_name(const std::string& name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::shared_ptr<const SoundClip> ClipCache::get(const std::string& name, std::string& error) {
  error.clear();
  if (auto it = clips_.find(name); it != clips_.end()) return it->second;
  // Failed names count too. With a limit of 64, the 65th to 128th distinct names are stored as
  // null with an error.
  if (clips_.size() >= limits_.max_clips) {
    // Names past the limit are remembered (so each is reported once) up to twice the limit; then silence.
    if (clips_.size() >= 2 * limits_.max_clips) return nullptr;
    error = "sound \"" + name + "\": more than " + std::to_string(limits_.max_clips) + " clips; playing nothing";
    clips_.emplace(name, nullptr);
    return nullptr;
  }
  std::shared_ptr<SoundClip> clip;
  // The name becomes part of a path, so it is checked before load_wav runs.
  if (!valid_name(name)) {
    error = "sound \"" + name + "\": not a clip name (letters, digits, '_' and '-')";
  } else {
    auto loaded = std::make_shared<SoundClip>();
    if (!load_wav(folder_ + "/" + name + ".wav", limits_.wav, rate_, *loaded, error)) {
      error = "sound \"" + name + "\": " + error;
    } else if (total_bytes_ + loaded->samples.size() * 2 > limits_.max_total_bytes) {
      error = "sound \"" + name + "\": the clips would take more than " + std::to_string(limits_.max_total_bytes) +
              " bytes; playing nothing";
    } else {
      // Two bytes per 16-bit sample: one second of stereo at 44100 Hz adds 176400.
      total_bytes_ += loaded->samples.size() * 2;
      clip = std::move(loaded);
    }
  }
  clips_.emplace(name, clip);
  return clip;
}

}  // namespace rf::sound
