// The browser's audio output on its own page (audio_probe.html?frames=N): a looping tone submitted
// once a page frame for N frames (90 by default), a line every 30 frames,
//   ringfire-audio-status frame=F mixed=BUFFERS
// and at the end one line that says what the output did:
//   ringfire-audio output=NAME mixed=BUFFERS underruns=N voices=N
// tests/web/audio_check.sh reads them under different browser policies.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/sound/sdl_audio_output.h"

namespace {

constexpr int kStatusEvery = 30;

struct Probe {
  std::unique_ptr<rf::sound::AudioOutput> out;
  std::shared_ptr<rf::sound::SoundClip> tone;
  int frame = 0;
  int frames = 90;  // a second and a half of animation frames
};
Probe probe;

void frame() {
  std::vector<rf::sound::MixCommand> commands;
  if (probe.frame == 0) commands.push_back({rf::sound::MixCommand::Op::Play, 1, probe.tone, 0.2f, true});
  probe.out->submit(commands);
  const rf::sound::AudioOutputStats s = probe.out->stats();
  if (++probe.frame % kStatusEvery == 0)
    std::printf("ringfire-audio-status frame=%d mixed=%llu\n", probe.frame, static_cast<unsigned long long>(s.callbacks));
  if (probe.frame < probe.frames) return;
  std::printf("ringfire-audio output=%.*s mixed=%llu underruns=%llu voices=%zu\n", int(probe.out->name().size()),
              probe.out->name().data(), static_cast<unsigned long long>(s.callbacks),
              static_cast<unsigned long long>(s.underruns), s.mixer.voices);
  emscripten_cancel_main_loop();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) probe.frames = std::max(1, std::atoi(argv[1]));
  probe.out = rf::sound::open_audio_or_silence({}, [](std::string_view why) {
    std::printf("ringfire-audio-note %.*s\n", int(why.size()), why.data());
  });
  probe.tone = std::make_shared<rf::sound::SoundClip>();
  for (int i = 0; i < 441; ++i) probe.tone->samples.push_back(int16_t(8000 * std::sin(i * 2 * M_PI / 100)));
  emscripten_set_main_loop(frame, 0, false);
  return 0;
}
