#pragma once
// Mixes voices into 16-bit stereo. Runs on the audio device's thread: after construction it never
// allocates (its voice table is reserved), never locks and never waits. Commands arrive from the
// main thread through the audio output; in tests the mixer runs on its own into a buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound_clip.h"

namespace rf::sound {

struct MixCommand {
  enum class Op : uint8_t { Play, Stop, StopAll, MasterVolume };
  Op op = Op::Play;
  uint32_t voice = 0;                      // Play, Stop; chosen by the sender, never 0
  std::shared_ptr<const SoundClip> clip;   // Play; the sender keeps the clip alive as well
  float volume = 1;                        // Play, MasterVolume; clamped to 0..1
  bool loop = false;                       // Play
};

struct MixerStats {
  size_t voices = 0;      // playing now
  uint64_t stolen = 0;    // one-shot voices cut short to make room
  uint64_t refused = 0;   // plays refused because every voice was looping
};

class Mixer {
 public:
  explicit Mixer(size_t max_voices = 24);

  void apply(const MixCommand& command);
  // Writes `frames` stereo frames (2 × frames samples) and advances every voice; voices that
  // reach the end of a one-shot clip are freed, looping ones wrap.
  void mix(int16_t* out, size_t frames);
  MixerStats stats() const { return {voices_.size(), stolen_, refused_}; }
  size_t max_voices() const { return max_voices_; }
  bool playing(uint32_t voice) const;

  static float clamp_volume(float v);

 private:
  struct Voice {
    uint32_t id = 0;
    std::shared_ptr<const SoundClip> clip;
    size_t position = 0;  // frames into the clip
    float volume = 1;
    bool loop = false;
    uint64_t age = 0;  // start order
  };
  void start(const MixCommand& c);
  void stop(uint32_t voice);
  // Adds one voice to the accumulator; false when a one-shot voice has ended.
  bool add_voice(Voice& v, size_t frames);

  static constexpr size_t kChunkFrames = 512;
  size_t max_voices_;
  std::vector<Voice> voices_;
  std::array<float, 2 * kChunkFrames> acc_{};
  float master_ = 1;
  uint64_t next_age_ = 0;
  uint64_t stolen_ = 0;
  uint64_t refused_ = 0;
};

}  // namespace rf::sound
