#pragma once
// The SDL audio device as an audio output: a callback mixer on SDL's audio thread. The main
// thread only appends commands under a mutex the callback holds for one swap; the callback never
// waits for it (a busy lock leaves the commands for the next callback).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "audio_output.h"

namespace rf::sound {

struct SdlAudioSettings {
  int rate = 44100;
  int buffer_frames = 1024;      // per callback: about 23 ms at 44.1 kHz
  size_t max_voices = 24;
  size_t max_pending_commands = 1024;  // commands waiting for the callback; more are dropped
};

// The device, or null with `error` when SDL has no audio (no device, SDL_AUDIODRIVER=dummy
// builds without output, a driver that fails to open).
std::unique_ptr<AudioOutput> open_sdl_audio(const SdlAudioSettings& settings, std::string& error);

// The device when there is one, else a silent output; `note` hears once why there is no sound.
std::unique_ptr<AudioOutput> open_audio_or_silence(const SdlAudioSettings& settings,
                                                   const std::function<void(std::string_view)>& note);

}  // namespace rf::sound
