// The browser build has no audio device yet: the sound module plays on the silent output.
#include <string>

#include "platform/sound/sdl_audio_output.h"
#include "platform/sound/sound_system.h"

namespace rf::sound {

std::unique_ptr<AudioOutput> open_sdl_audio(const SdlAudioSettings&, std::string& error) {
  error = "this build has no audio device";
  return nullptr;
}

std::unique_ptr<AudioOutput> open_audio_or_silence(const SdlAudioSettings& settings,
                                                   const std::function<void(std::string_view)>& note) {
  std::string error;
  if (auto out = open_sdl_audio(settings, error)) return out;
  if (note) note("no sound: " + error);
  return std::make_unique<NullAudioOutput>();
}

}  // namespace rf::sound
