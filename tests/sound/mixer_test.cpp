// The mixer: voices add up, loops wrap, one-shots end, the voice cap cuts the oldest one-shot.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/sound/mixer.h"

namespace rf::test {
namespace {

using sound::MixCommand;
using sound::Mixer;
using sound::SoundClip;
using Op = MixCommand::Op;

std::shared_ptr<const SoundClip> clip_of(std::vector<int16_t> samples, int channels = 1) {
  auto c = std::make_shared<SoundClip>();
  c->channels = channels;
  c->samples = std::move(samples);
  return c;
}

MixCommand play(uint32_t id, std::shared_ptr<const SoundClip> clip, float volume = 1, bool loop = false) {
  return {Op::Play, id, std::move(clip), volume, loop};
}

// Left channel of `frames` mixed frames.
std::vector<int16_t> mix_left(Mixer& m, size_t frames) {
  std::vector<int16_t> out(2 * frames, -1);
  m.mix(out.data(), frames);
  std::vector<int16_t> left;
  for (size_t i = 0; i < frames; ++i) left.push_back(out[2 * i]);
  return left;
}

TEST(Mixer, VoicesAddUpAndOneShotsEnd) {
  Mixer m;
  m.apply(play(1, clip_of({8192, 8192, 8192})));
  m.apply(play(2, clip_of({4096})));
  EXPECT_EQ(m.stats().voices, 2u);
  // 0.25 + 0.125 of full scale, then 0.25 alone, then silence; the one-shots free their voices.
  EXPECT_EQ(mix_left(m, 5), (std::vector<int16_t>{12287, 8191, 8191, 0, 0}));
  EXPECT_EQ(m.stats().voices, 0u);
  EXPECT_FALSE(m.playing(1));
}

TEST(Mixer, StereoClipsKeepTheirSidesAndMonoGoesToBoth) {
  Mixer m;
  m.apply(play(1, clip_of({16384, -16384}, 2)));
  m.apply(play(2, clip_of({8192})));
  std::vector<int16_t> out(2);
  m.mix(out.data(), 1);
  EXPECT_EQ(out, (std::vector<int16_t>{24575, -8191}));
}

TEST(Mixer, LoopsWrapAcrossBuffersAndStopEndsThem) {
  Mixer m;
  m.apply(play(7, clip_of({1000, 2000, 3000}), 1, true));
  // The clip is shorter than the buffer: it wraps within one call and across calls.
  const std::vector<int16_t> a = mix_left(m, 7), b = mix_left(m, 2);
  auto near = [](int16_t got, int want) { return std::abs(got - want) <= 1; };
  const int want[] = {1000, 2000, 3000, 1000, 2000, 3000, 1000, 2000, 3000};
  for (size_t i = 0; i < 7; ++i) EXPECT_TRUE(near(a[i], want[i])) << i << ": " << a[i];
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(near(b[i], want[7 + i])) << i << ": " << b[i];
  // Longer than the mixer's internal chunk: still seamless.
  std::vector<int16_t> long_out = mix_left(m, 3000);
  for (size_t i = 0; i < long_out.size(); ++i) ASSERT_TRUE(near(long_out[i], want[(9 + i) % 3])) << i;
  EXPECT_TRUE(m.playing(7));
  m.apply({Op::Stop, 7});
  EXPECT_FALSE(m.playing(7));
  EXPECT_EQ(mix_left(m, 2), (std::vector<int16_t>{0, 0}));
}

TEST(Mixer, VolumesAreClampedAndTheSumIsClipped) {
  struct Case {
    float volume;
    int16_t sample;
    int16_t want;
  };
  const Case cases[] = {
      {0.5f, 16384, 8191},   {1.0f, 16384, 16383},  {2.0f, 16384, 16383},  // above 1 counts as 1
      {-1.0f, 16384, 0},     {NAN, 16384, 0},       {INFINITY, 16384, 0},  // below 0 and not a number: silent
  };
  for (const Case& c : cases) {
    Mixer m;
    m.apply(play(1, clip_of({c.sample}), c.volume));
    EXPECT_EQ(mix_left(m, 1)[0], c.want) << c.volume;
  }
  Mixer loud;
  for (uint32_t id = 1; id <= 4; ++id) loud.apply(play(id, clip_of({30000, -30000}, 2)));
  std::vector<int16_t> out(2);
  loud.mix(out.data(), 1);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -32767}));  // clipped, not wrapped round
  Mixer master;
  master.apply({Op::MasterVolume, 0, nullptr, 0.5f});
  master.apply(play(1, clip_of({16384})));
  EXPECT_EQ(mix_left(master, 1)[0], 8191);
}

TEST(Mixer, TheVoiceCapCutsTheOldestOneShotAndNeverALoop) {
  Mixer m(3);
  const auto shot = clip_of(std::vector<int16_t>(100, 100));
  m.apply(play(1, shot, 1, true));  // music
  m.apply(play(2, shot));
  m.apply(play(3, shot));
  m.apply(play(4, shot));  // full: the oldest one-shot (2) makes room
  EXPECT_EQ(m.stats().voices, 3u);
  EXPECT_TRUE(m.playing(1));
  EXPECT_FALSE(m.playing(2));
  EXPECT_TRUE(m.playing(3) && m.playing(4));
  EXPECT_EQ(m.stats().stolen, 1u);

  Mixer loops(2);
  loops.apply(play(1, shot, 1, true));
  loops.apply(play(2, shot, 1, true));
  loops.apply(play(3, shot));  // every voice loops: refused
  EXPECT_FALSE(loops.playing(3));
  EXPECT_TRUE(loops.playing(1) && loops.playing(2));
  EXPECT_EQ(loops.stats().refused, 1u);
}

TEST(Mixer, IgnoresEmptyClipsUnknownVoicesAndStopAllClears) {
  Mixer m;
  m.apply(play(1, clip_of({})));
  m.apply(play(2, nullptr));
  m.apply({Op::Stop, 99});
  EXPECT_EQ(m.stats().voices, 0u);
  m.apply(play(3, clip_of({1, 2}), 1, true));
  m.apply(play(4, clip_of({1, 2})));
  m.apply({Op::StopAll});
  EXPECT_EQ(m.stats().voices, 0u);
  EXPECT_EQ(mix_left(m, 1)[0], 0);
}

}  // namespace
}  // namespace rf::test
