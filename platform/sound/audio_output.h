#pragma once
// Where mixed sound goes. The sound module hands each frame's commands to one output:
//   NullAudioOutput   headless runs, muted runs and machines without a device: discards them;
//   MixerAudioOutput  applies them to a mixer the caller drives (tests, benchmarks);
//   the SDL device    (sdl_audio_output.h) mixes on the device's own thread;
//   StreamedAudioOutput (streamed_audio_output.h) mixes on the main thread into queued buffers
//                     (OpenAL in the browser).
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "mixer.h"

namespace rf::sound {

struct AudioOutputStats {
  MixerStats mixer;
  uint64_t callbacks = 0;          // device callbacks so far
  double last_callback_us = 0;     // mixing time of the latest callback
  uint64_t commands_dropped = 0;   // commands over the pending limit (the device stalled)
  uint64_t underruns = 0;          // streamed outputs: times the device played its queue dry
  uint64_t buffers_refused = 0;    // streamed outputs: mixed buffers the device would not queue
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Called once per frame on the main thread; must return at once.
  virtual void submit(const std::vector<MixCommand>& commands) = 0;
  virtual int sample_rate() const = 0;
  virtual std::string_view name() const = 0;
  virtual AudioOutputStats stats() const { return {}; }
};

class NullAudioOutput final : public AudioOutput {
 public:
  explicit NullAudioOutput(int rate = 44100) : rate_(rate) {}
  void submit(const std::vector<MixCommand>&) override {}
  int sample_rate() const override { return rate_; }
  std::string_view name() const override { return "silent"; }

 private:
  int rate_;
};

class MixerAudioOutput final : public AudioOutput {
 public:
  explicit MixerAudioOutput(size_t max_voices = 24, int rate = 44100) : mixer_(max_voices), rate_(rate) {}
  void submit(const std::vector<MixCommand>& commands) override {
    for (const MixCommand& c : commands) mixer_.apply(c);
  }
  int sample_rate() const override { return rate_; }
  std::string_view name() const override { return "buffer"; }
  AudioOutputStats stats() const override { return {mixer_.stats()}; }
  Mixer& mixer() { return mixer_; }

 private:
  Mixer mixer_;
  int rate_;
};

}  // namespace rf::sound
