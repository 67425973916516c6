#pragma once
// An audio output for devices that play a queue of buffers instead of calling back for samples
// (OpenAL, which is Web Audio in the browser). There is no audio thread: submit(), once a frame on
// the main thread, applies the frame's commands, then refills each buffer the device has finished
// with the next stretch of mix and queues it behind the others. At most `buffers` are ever queued
// and nothing is mixed ahead of them, so a device that stops taking buffers (a page before its
// first user gesture, a hidden tab) costs no work and no memory; one that ran dry is restarted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "audio_output.h"

namespace rf::sound {

struct StreamSettings {
  int rate = 44100;
  size_t buffers = 4;           // queued at most: 4 × 1024 frames is about 93 ms ahead at 44.1 kHz
  size_t buffer_frames = 1024;  // stereo frames per buffer; a frame of the game (17 ms) plays less
  size_t max_voices = 24;
};

// What a streamed output needs of its device. Buffers are the device's own; it keeps the free ones.
class BufferDevice {
 public:
  virtual ~BufferDevice() = default;
  // How many queued buffers the device has played since the last call; they are free again.
  virtual size_t reclaim() = 0;
  // Queues `frames` interleaved stereo 16-bit frames behind the queued ones; false when it could not.
  virtual bool queue(const int16_t* samples, size_t frames) = 0;
  // Whether it plays its queue; it stops by itself when the queue runs dry.
  virtual bool playing() const = 0;
  virtual void play() = 0;
  virtual std::string_view name() const = 0;
};

class StreamedAudioOutput final : public AudioOutput {
 public:
  StreamedAudioOutput(std::unique_ptr<BufferDevice> device, const StreamSettings& settings);

  void submit(const std::vector<MixCommand>& commands) override;
  int sample_rate() const override { return settings_.rate; }
  std::string_view name() const override { return device_->name(); }
  // callbacks: buffers mixed; last_callback_us: mixing time of the latest one.
  AudioOutputStats stats() const override;
  size_t queued() const { return queued_; }

 private:
  void refill();

  StreamSettings settings_;
  std::unique_ptr<BufferDevice> device_;
  Mixer mixer_;
  std::vector<int16_t> scratch_;  // one buffer of mix
  size_t queued_ = 0;
  bool started_ = false;
  uint64_t mixed_ = 0;
  uint64_t underruns_ = 0;
  uint64_t refused_ = 0;
  double last_us_ = 0;
};

}  // namespace rf::sound
