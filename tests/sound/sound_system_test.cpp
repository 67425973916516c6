// The sound module on an engine: sources' plays and stops become voices in a mixer the test drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/sound_source.h"
#include "platform/sound/sound_system.h"
#include "wav_builder.h"

namespace rf::test {
namespace {

using sound::MixerAudioOutput;
using sound::SoundSystem;

// An engine whose content folder holds sounds/tone.wav, sounds/long.wav and a broken sounds/bad.wav.
class SoundSystemTest : public ::testing::Test {
 protected:
  // The engine takes the module and the module takes the output, so the two raw pointers kept here
  // borrow objects owned through engine_.
  SoundSystemTest() : dir_(make_content()), engine_(EngineConfig{.content_root = dir_.string()}) {
    auto out = std::make_unique<MixerAudioOutput>(4);
    output_ = out.get();
    auto sys = std::make_unique<SoundSystem>(engine_, std::move(out));
    sound_ = sys.get();
    engine_.add_module(std::move(sys));
  }
  ~SoundSystemTest() override { std::filesystem::remove_all(dir_); }

  // The process id keeps test processes running at once apart, and the counter keeps fixtures
  // within one process apart, so no test sees or removes another's folder.
  static std::filesystem::path make_content() {
    static int n = 0;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("rf_sound_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    std::filesystem::create_directories(dir / "sounds");
    // 8192 is a quarter of 16-bit full scale. At the builder's default 44100 Hz, tone lasts about
    // 1.5 ms and long exactly one second.
    std::ofstream(dir / "sounds/tone.wav", std::ios::binary) << wav_bytes({.samples = std::vector<int16_t>(64, 8192)});
    std::ofstream(dir / "sounds/long.wav", std::ios::binary)
        << wav_bytes({.samples = std::vector<int16_t>(44100, 8192)});
    std::ofstream(dir / "sounds/bad.wav", std::ios::binary) << "RIFF\x04\0\0\0WAVEgarbage";
    return dir;
  }

  SoundSource* source(const std::string& clip, const std::string& name = "src") {
    SceneObject* o = engine_.create_object(name);
    SoundSource* s = o->add<SoundSource>();
    s->clip = clip;
    return s;
  }
  sound::Mixer& mixer() { return output_->mixer(); }
  // Advances the mixer by one frame and returns the first of its two channels.
  int16_t mix_one() {
    int16_t out[2];
    mixer().mix(out, 1);
    return out[0];
  }
  // The line must begin with "error: ", so a log line of another kind that mentions the same clip
  // is not counted.
  size_t errors_about(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : const_cast<Engine&>(engine_).log().recent())
      if (line.rfind("error: ", 0) == 0 && line.find(text) != std::string::npos) ++n;
    return n;
  }

  // Must stay declared before engine_: members are initialised in this order, and the engine's
  // settings read this path.
  std::filesystem::path dir_;
  Engine engine_;
  MixerAudioOutput* output_ = nullptr;
  SoundSystem* sound_ = nullptr;
};

TEST_F(SoundSystemTest, PlayStartsAVoiceAfterTheFrameAndRestartReplacesIt) {
  SoundSource* s = source("long");
  s->play();
  EXPECT_EQ(mixer().stats().voices, 0u);  // nothing reaches the output before the frame ends
  engine_.frame();
  // The id is read after the frame because play() only leaves a request; 0 means the source has no
  // voice.
  const uint32_t first = s->voice;
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(mixer().playing(first));
  // One below the stored 8192, so the mix is not a bit-for-bit copy of the clip.
  EXPECT_EQ(mix_one(), 8191);
  s->play();  // a restart: the old voice goes, a new one starts from the beginning
  engine_.frame();
  EXPECT_FALSE(mixer().playing(first));
  EXPECT_TRUE(mixer().playing(s->voice));
  EXPECT_EQ(mixer().stats().voices, 1u);
  s->stop();
  engine_.frame();
  EXPECT_EQ(mixer().stats().voices, 0u);
  // The two plays count and the stop does not.
  EXPECT_EQ(s->play_count(), 2);
}

TEST_F(SoundSystemTest, ARestartInsideTheGapLeavesTheClipRunning) {
  SoundSource* s = source("long");
  s->restart_gap = 0.09f;  // a restart every sixth frame at 60 per second
  int voices_started = 0;
  uint32_t last = 0;
  for (int f = 0; f < 30; ++f) {  // held fire: a play every frame for half a second
    s->play();
    // At 60 frames per second five frames make 0.083 s, still inside the 0.09 s gap, and six make
    // 0.1 s, so the sixth frame after a start is the first that may restart.
    engine_.frame();
    // Starts are counted by the change of voice id, so a play that leaves the clip running must
    // also leave the id as it was.
    if (s->voice != last) ++voices_started, last = s->voice;
  }
  EXPECT_EQ(voices_started, 5);  // frames 0, 6, 12, 18 and 24 restart it
  // 30 plays less the 5 that started a voice.
  EXPECT_EQ(sound_->stats().kept_running, 25u);
  EXPECT_EQ(s->play_count(), 30);  // the game still sees every restart
}

// Nothing is mixed in this test, so a voice cannot end by reaching the end of its clip; it has to
// be stopped.
TEST_F(SoundSystemTest, DestroyedDisabledAndDoomedSourcesFallSilent) {
  SoundSource* a = source("long", "a");
  a->loop = true;
  a->play();
  engine_.frame();
  ASSERT_EQ(mixer().stats().voices, 1u);
  engine_.destroy(&a->object());
  // Two frames pass before the check, so the test does not fix which of them ends the voice.
  engine_.frame();
  engine_.frame();
  EXPECT_EQ(mixer().stats().voices, 0u) << "a removed object's loop ends";

  SoundSource* b = source("long", "b");
  b->play();
  engine_.frame();
  b->object().set_active(false);
  engine_.frame();
  EXPECT_EQ(mixer().stats().voices, 0u) << "a deactivated object's sound ends";

  SoundSource* c = source("long", "c");
  c->play();
  engine_.destroy(&c->object());  // marked in the same frame: it never sounds
  engine_.frame();
  // The count runs over the whole test: a and b each started one voice, and c's request added
  // none.
  EXPECT_EQ(sound_->stats().started, 2u);
}

// play() is never called here; becoming active is what starts the sound, and an inactive object's
// autoplay has to wait.
TEST_F(SoundSystemTest, AutoplayStartsMusicWhenTheObjectBecomesActive) {
  SceneObject* o = engine_.create_object("BGM");
  o->set_active(false);
  SoundSource* s = o->add<SoundSource>();
  s->clip = "tone";
  s->loop = true;
  s->autoplay = true;
  engine_.frame();
  EXPECT_EQ(mixer().stats().voices, 0u);
  o->set_active(true);
  engine_.frame();
  EXPECT_EQ(mixer().stats().voices, 1u);
  for (int i = 0; i < 1000; ++i) mix_one();  // loops past its 64 frames many times
  // 1000 frames are more than 15 passes over the clip; without loop the voice would have ended
  // after the first 64.
  EXPECT_TRUE(mixer().playing(s->voice));
}

TEST_F(SoundSystemTest, ABadOrMissingClipIsReportedOnceAndStaysSilent) {
  // In turn: a file that does not parse, a file that does not exist, a name that would lead out of
  // the sounds folder, and no name at all.
  for (const char* clip : {"bad", "nothing_here", "../tone", ""}) {
    SoundSource* s = source(clip);
    for (int i = 0; i < 3; ++i) {
      s->play();
      engine_.frame();
    }
    EXPECT_EQ(s->voice, 0u) << clip;
  }
  EXPECT_EQ(errors_about("sound \"bad\""), 1u);
  EXPECT_EQ(errors_about("not a RIFF/WAVE file"), 1u);
  EXPECT_EQ(errors_about("sound \"nothing_here\""), 1u);
  EXPECT_EQ(errors_about("sound \"../tone\": not a clip name"), 1u);
  EXPECT_EQ(mixer().stats().voices, 0u);
  // Four clips played three times each: every failed play counts as silent, though a clip's error
  // is logged once.
  EXPECT_EQ(sound_->stats().silent, 12u);
}

TEST_F(SoundSystemTest, RangedSoundsFadeWithDistanceFromTheCamera) {
  SceneObject* cam = engine_.create_object("cam");
  cam->set_tag("MainCamera");
  cam->add<Camera>();
  struct Case {
    float x, range, gain;
  };
  // The gain is 1 - distance / range, not below 0: at 10 of 40 it is 0.75, and from 40 on it is 0.
  // A range of 0 turns fading off, so 500 away still gives 1. The camera is left where it was
  // created, which the cases take as the origin.
  const Case cases[] = {{0, 40, 1}, {10, 40, 0.75f}, {30, 40, 0.25f}, {40, 40, 0}, {80, 40, 0}, {500, 0, 1}};
  for (const Case& c : cases) {
    SoundSource* s = source("tone");
    s->range = c.range;
    s->transform().set_position({c.x, 0, 0});
    EXPECT_NEAR(sound::distance_gain(engine_, *s), c.gain, 1e-5) << c.x;
  }
  SoundSource* far = source("tone");
  far->range = 40;
  far->transform().set_position({50, 0, 0});
  far->play();
  engine_.frame();
  EXPECT_EQ(far->voice, 0u) << "out of range: no voice at all";
}

TEST_F(SoundSystemTest, RequestsBeyondTheFrameLimitAreDroppedAndCounted) {
  // No frame has run yet: adding the module is enough to make the request queue available.
  SoundRequests* q = engine_.singletons().get<SoundRequests>();
  ASSERT_NE(q, nullptr);
  SoundSource* s = source("tone");
  for (int i = 0; i < 600; ++i) s->play();
  engine_.frame();
  // 600 requests less the 512 accepted leave 88. The accepted ones all come from one source, so
  // they end as a single voice.
  EXPECT_EQ(sound_->stats().dropped, 88u);  // the default limit is 512 a frame
  EXPECT_EQ(mixer().stats().voices, 1u);
}

// A plain TEST without the fixture, so no SoundSystem is added. The source keeps its own playing
// state and play count, while voice stays 0 because nothing starts one.
TEST(SoundSourceAlone, WorksWithoutTheModule) {
  Engine e;
  SoundSource* s = e.create_object("x")->add<SoundSource>();
  s->play();
  EXPECT_TRUE(s->is_playing());
  e.frame();
  EXPECT_EQ(s->voice, 0u);
  EXPECT_EQ(s->play_count(), 1);
}

}  // namespace
}  // namespace rf::test
