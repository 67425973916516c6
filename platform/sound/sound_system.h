#pragma once
// The sound module: turns the scene's sound-source plays and stops into mixer commands for one
// audio output. Requests are read after the frame's game code (after_frame), so a source whose
// object was removed or marked for removal meanwhile plays nothing. Clips are read on first use
// from CONTENT/sounds/NAME.wav; a bad clip is logged once and stays silent.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio_output.h"
#include "clip_cache.h"
#include "platform/engine/engine.h"
#include "platform/engine/sound_source.h"

namespace rf::sound {

struct SoundSettings {
  size_t max_requests_per_frame = 512;  // plays and stops queued in one frame; more are dropped
  float master_volume = 1;              // 0..1
  ClipCacheLimits clips;
};

struct SoundStats {
  uint64_t started = 0;       // voices started
  uint64_t kept_running = 0;  // plays inside a source's restart gap
  uint64_t silent = 0;        // plays of a clip that failed to load
  uint64_t dropped = 0;       // requests over the per-frame limit
  AudioOutputStats output;
};

// A ranged source's loudness by its distance from the main camera in the plane: 1 at the camera,
// falling linearly to 0 at `range`; 1 for unranged sources and scenes without a camera.
float distance_gain(const Engine& engine, const SoundSource& source);

class SoundSystem final : public EngineModule {
 public:
  SoundSystem(Engine& engine, std::unique_ptr<AudioOutput> output, SoundSettings settings = {});
  ~SoundSystem() override;

  void after_frame(Engine& engine) override;

  void set_master_volume(float volume);
  AudioOutput& output() { return *output_; }
  const AudioOutput& output() const { return *output_; }
  SoundStats stats() const;

 private:
  void start(Engine& engine, SoundSource& source);

  Engine& engine_;
  std::unique_ptr<AudioOutput> output_;
  SoundSettings settings_;
  ClipCache clips_;
  std::shared_ptr<SoundRequests> requests_;
  std::vector<SoundRequest> taken_;
  std::vector<MixCommand> commands_;
  uint32_t next_voice_ = 0;
  SoundStats stats_;
};

}  // namespace rf::sound
