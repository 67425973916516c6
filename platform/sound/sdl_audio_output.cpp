/*
 * Plays the mixer through an SDL audio device, whose callback pulls sound on its own thread.
 * submit() queues commands in pending_ under mutex_; the callback swaps that queue with inflight_,
 * applies the commands to mixer_ and mixes the block asked for. Figures for stats() travel back
 * through atomics, so the main thread leaves the running mixer alone. open() must succeed before
 * any sound is made, and open_audio_or_silence() falls back to a silent output when it does not.
 */
#include "sdl_audio_output.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace rf::sound {
namespace {

class SdlAudioOutput final : public AudioOutput {
 public:
  // Both queues are reserved because the callback swaps their buffers; within the limit, push_back
  // then allocates on neither.
  explicit SdlAudioOutput(const SdlAudioSettings& s) : settings_(s), mixer_(s.max_voices) {
    pending_.reserve(s.max_pending_commands);
    inflight_.reserve(s.max_pending_commands);
  }
  // The device has to close before the members go, since its callback uses them through `this`.
  // The two checks undo only what open() achieved, so a half-finished open is cleaned up here as
  // well.
  ~SdlAudioOutput() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("no audio: ") + SDL_GetError();
      return false;
    }
    subsystem_ = true;
    // A driver that lists no device at all would only fail the open below, and ALSA would fill
    // stderr on the way; -1 (cannot tell) still tries.
    if (SDL_GetNumAudioDevices(0) == 0) {
      error = std::string("no audio device (") + SDL_GetCurrentAudioDriver() + " lists none)";
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = settings_.rate;
    // Signed 16-bit in the machine's own byte order, which lets fill() treat the stream as
    // int16_t.
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = Uint16(settings_.buffer_frames);
    want.callback = &SdlAudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to the device's own format, so the mixer keeps one rate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      error = std::string("no audio device: ") + SDL_GetError();
      return false;
    }
    driver_ = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "sdl";
    // SDL opens a device paused; the callbacks start with this call, so the rest of the setup
    // comes before it.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void submit(const std::vector<MixCommand>& commands) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const MixCommand& c : commands) {
      // When the queue is full the earlier commands stay and the new ones are counted and dropped.
      if (pending_.size() >= settings_.max_pending_commands) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      pending_.push_back(c);
    }
  }
  int sample_rate() const override { return settings_.rate; }
  std::string_view name() const override { return driver_; }
  AudioOutputStats stats() const override {
    AudioOutputStats s;
    // Of the mixer's figures only the voice count is carried over; stolen and refused stay 0.
    s.mixer.voices = voices_.load(std::memory_order_relaxed);
    s.callbacks = callbacks_.load(std::memory_order_relaxed);
    s.last_callback_us = last_us_.load(std::memory_order_relaxed);
    s.commands_dropped = dropped_.load(std::memory_order_relaxed);
    return s;
  }

 private:
  static void callback(void* self, Uint8* stream, int len) { static_cast<SdlAudioOutput*>(self)->fill(stream, len); }

  void fill(Uint8* stream, int len) {
    const auto t0 = std::chrono::steady_clock::now();
    {
      // The audio thread must not wait for submit(). If the lock is taken, this block is mixed
      // without new commands and they are picked up by a later callback.
      std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
      // inflight_ was cleared at the end of the last call, so pending_ gets an empty queue back.
      if (lock.owns_lock()) inflight_.swap(pending_);
    }
    for (const MixCommand& c : inflight_) mixer_.apply(c);
    inflight_.clear();  // the clip cache still holds every clip, so nothing is freed here
    // `len` is in bytes and a stereo frame takes 4, so 4096 bytes are 1024 frames.
    mixer_.mix(reinterpret_cast<int16_t*>(stream), size_t(len) / (2 * sizeof(int16_t)));
    voices_.store(mixer_.stats().voices, std::memory_order_relaxed);
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    last_us_.store(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count(),
                   std::memory_order_relaxed);
  }

  SdlAudioSettings settings_;
  Mixer mixer_;  // audio thread only, once the device runs
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  std::string driver_ = "sdl";
  std::mutex mutex_;
  std::vector<MixCommand> pending_;   // guarded by mutex_
  std::vector<MixCommand> inflight_;  // audio thread only
  std::atomic<size_t> voices_{0};
  std::atomic<uint64_t> callbacks_{0};
  std::atomic<double> last_us_{0};
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace

std::unique_ptr<AudioOutput> open_sdl_audio(const SdlAudioSettings& settings, std::string& error) {
  auto out = std::make_unique<SdlAudioOutput>(settings);
  // On failure `out` is destroyed on return, which releases whatever open() had acquired; `error`
  // keeps the reason.
  if (!out->open(error)) return nullptr;
  return out;
}

std::unique_ptr<AudioOutput> open_audio_or_silence(const SdlAudioSettings& settings,
                                                   const std::function<void(std::string_view)>& note) {
  std::string error;
  if (auto out = open_sdl_audio(settings, error)) return out;
  if (note) note(error + "; running silent");
  // The silent output reports the requested rate, so callers see the same sample_rate() either
  // way.
  return std::make_unique<NullAudioOutput>(settings.rate);
}

}  // namespace rf::sound
