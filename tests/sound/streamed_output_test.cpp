// The streamed output (OpenAL's queue in the browser) against a device that plays at whatever
// pace the test sets: what reaches the device is the mixer's own output, in order, without gaps
// or repeats; no more than the queue's depth is ever mixed ahead; a device that ran dry is
// started again; a device that refuses buffers costs a buffer, never a loop.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/sound/streamed_audio_output.h"

namespace rf::test {
namespace {

using sound::MixCommand;
using Op = MixCommand::Op;

struct FakeDevice final : sound::BufferDevice {
  struct State {
    std::vector<std::vector<int16_t>> queued;  // every buffer ever queued, in order
    size_t finished = 0;                       // of those, played through
    size_t to_finish = 0;                      // played before the next reclaim
    size_t plays = 0;
    bool playing = false;
    size_t refuse = 0;                         // the next queue() calls that fail
    size_t over_report = 0;                    // extra buffers a faulty device claims it finished
  };
  explicit FakeDevice(State& s) : s(s) {}
  size_t reclaim() override {
    const size_t n = std::min(s.to_finish, s.queued.size() - s.finished);
    s.finished += n;
    s.to_finish = 0;
    if (s.finished == s.queued.size()) s.playing = false;  // ran dry
    return n + std::exchange(s.over_report, 0);
  }
  bool queue(const int16_t* samples, size_t frames) override {
    if (s.refuse > 0) {
      --s.refuse;
      return false;
    }
    s.queued.emplace_back(samples, samples + 2 * frames);
    return true;
  }
  bool playing() const override { return s.playing; }
  void play() override {
    ++s.plays;
    s.playing = true;
  }
  std::string_view name() const override { return "fake"; }
  State& s;
};

constexpr size_t kFrames = 64;

sound::StreamSettings settings(size_t buffers = 4) {
  sound::StreamSettings s;
  s.buffers = buffers;
  s.buffer_frames = kFrames;
  return s;
}

// A looping ramp that never repeats within the test, so a dropped or doubled stretch shows.
std::shared_ptr<const sound::SoundClip> ramp(size_t frames) {
  auto c = std::make_shared<sound::SoundClip>();
  c->samples.resize(frames);
  std::iota(c->samples.begin(), c->samples.end(), int16_t(1));
  return c;
}

MixCommand play_loop(std::shared_ptr<const sound::SoundClip> clip) { return {Op::Play, 1, std::move(clip), 1, true}; }

TEST(StreamedOutput, TheDeviceGetsTheMixInOrderAtAnyPace) {
  // Buffers the device finishes before each frame: steady, bursty, stalled then catching up.
  const std::vector<std::vector<size_t>> paces = {{1, 1, 1, 1, 1, 1}, {0, 2, 0, 0, 3, 1, 4}, {0, 0, 0, 9, 0, 1}};
  for (const auto& pace : paces) {
    FakeDevice::State st;
    const auto clip = ramp(8000);
    sound::StreamedAudioOutput out(std::make_unique<FakeDevice>(st), settings());
    out.submit({play_loop(clip)});
    for (size_t n : pace) {
      st.to_finish = n;
      out.submit({});
      EXPECT_LE(out.queued(), 4u);
    }
    sound::Mixer reference;
    reference.apply(play_loop(clip));
    std::vector<int16_t> expected(2 * kFrames * st.queued.size());
    reference.mix(expected.data(), kFrames * st.queued.size());
    std::vector<int16_t> got;
    for (const auto& b : st.queued) got.insert(got.end(), b.begin(), b.end());
    EXPECT_EQ(got, expected) << "pace starting " << pace[0] << pace[1];
    EXPECT_EQ(out.stats().callbacks, st.queued.size());
  }
}

TEST(StreamedOutput, ASuspendedDeviceHoldsTheQueueAndNothingMore) {
  // A page before its first gesture: the context takes the buffers but never plays them.
  FakeDevice::State st;
  sound::StreamedAudioOutput out(std::make_unique<FakeDevice>(st), settings(3));
  const auto clip = ramp(1000);  // 16 buffers long
  for (int frame = 0; frame < 500; ++frame) out.submit({{Op::Play, uint32_t(frame + 1), clip, 1, false}});
  EXPECT_EQ(st.queued.size(), 3u);
  EXPECT_EQ(out.stats().callbacks, 3u);
  EXPECT_EQ(st.plays, 1u);
  EXPECT_EQ(out.stats().underruns, 0u);
  // Every voice the mixer can hold is still playing its one-shot: nothing was mixed past the
  // queue (a mix every frame would have ended all but the last sixteen).
  EXPECT_EQ(out.stats().mixer.voices, 24u);
}

TEST(StreamedOutput, ADeviceThatRanDryIsStartedAgain) {
  FakeDevice::State st;
  sound::StreamedAudioOutput out(std::make_unique<FakeDevice>(st), settings(2));
  out.submit({play_loop(ramp(1000))});
  EXPECT_EQ(st.plays, 1u);
  st.to_finish = 1;
  out.submit({});
  EXPECT_EQ(st.plays, 1u);  // still playing: no restart
  st.to_finish = 2;         // a long frame (a hidden tab): everything played
  out.submit({});
  EXPECT_TRUE(st.playing);
  EXPECT_EQ(st.plays, 2u);
  EXPECT_EQ(out.stats().underruns, 1u);
  EXPECT_EQ(out.queued(), 2u);
}

TEST(StreamedOutput, RefusedBuffersAndAFaultyCountNeitherLoopNorUnderflow) {
  FakeDevice::State st;
  st.refuse = 1000;
  sound::StreamedAudioOutput out(std::make_unique<FakeDevice>(st), settings(4));
  out.submit({play_loop(ramp(1000))});
  // One refused buffer per frame, no retry loop, and no play() with nothing queued.
  EXPECT_EQ(out.stats().buffers_refused, 1u);
  EXPECT_EQ(st.plays, 0u);
  st.refuse = 0;
  out.submit({});
  EXPECT_EQ(out.queued(), 4u);
  st.to_finish = 1;
  st.over_report = 50;
  out.submit({});
  EXPECT_EQ(out.queued(), 4u);  // refilled to the depth from zero, not wrapped round
  EXPECT_EQ(st.queued.size(), 8u);
}

}  // namespace
}  // namespace rf::test
