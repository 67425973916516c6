/*
 * Chooses the audio output for the engine's sound module, and later copies that module's counters
 * into the run's JSON report.
 */
#include "app/app_sound.h"

#include <cstdio>

#include "platform/sound/sdl_audio_output.h"
#include "platform/sound/sound_system.h"

namespace rf::app {

void install_sound(Engine& engine, bool open_device) {
  std::unique_ptr<sound::AudioOutput> out;
  if (open_device)
    out = sound::open_audio_or_silence({}, [](std::string_view why) {
      // A string_view need not end in a null character, so its length is passed along.
      std::fprintf(stderr, "ringfire: %.*s\n", int(why.size()), why.data());
    });
  else
    out = std::make_unique<sound::NullAudioOutput>();
  engine.add_module(std::make_unique<sound::SoundSystem>(engine, std::move(out)));
}

void add_sound_report(Engine& engine, nlohmann::json& report) {
  const sound::SoundSystem* s = engine.module<sound::SoundSystem>();
  // Without a sound module the report gets no "sound" section.
  if (!s) return;
  const sound::SoundStats st = s->stats();
  report["sound"] = {{"output", std::string(s->output().name())},
                     {"started", st.started},
                     {"kept_running", st.kept_running},
                     {"silent", st.silent},
                     {"dropped", st.dropped}};
}

}  // namespace rf::app
