// The SDL device: without a usable driver the game runs silent and says so once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sound/sdl_audio_output.h"

namespace rf::test {
namespace {

TEST(SdlAudio, NoDriverMeansSilenceAndOneNote) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  std::vector<std::string> notes;
  auto out = sound::open_audio_or_silence({}, [&](std::string_view n) { notes.emplace_back(n); });
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->name(), "silent");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("running silent"), std::string::npos) << notes[0];
  out->submit({sound::MixCommand{sound::MixCommand::Op::StopAll}});  // accepted and discarded
}

TEST(SdlAudio, TheDummyDriverOpensOrFailsCleanly) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  auto out = sound::open_sdl_audio({}, error);
  if (!out) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(out->sample_rate(), 44100);
  auto clip = std::make_shared<sound::SoundClip>();
  clip->samples.assign(4410, 1000);
  out->submit({{sound::MixCommand::Op::Play, 1, clip, 1, true}});
  out.reset();  // closing waits for a running callback; the clip outlives it here
}

}  // namespace
}  // namespace rf::test
