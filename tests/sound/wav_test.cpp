// WAV reading: what is accepted, and a clear refusal for everything else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/sound/wav_file.h"
#include "wav_builder.h"

namespace rf::test {
namespace {

using sound::SoundClip;
using sound::WavLimits;

TEST(Wav, ReadsMonoAndStereoPcmSkippingOtherChunks) {
  // The extra chunk's 3 bytes are followed by one pad byte that its stated size leaves out. A
  // reader that skipped only 3 would look for the data chunk one byte too early.
  WavSpec mono{.samples = {0, 1000, -1000, 32767, -32768}, .extra_chunk = "odd"};  // odd size: padded
  SoundClip clip;
  std::string error;
  ASSERT_TRUE(sound::parse_wav(wav_bytes(mono), {}, clip, error)) << error;
  EXPECT_EQ(clip.channels, 1);
  EXPECT_EQ(clip.rate, 44100);
  EXPECT_EQ(clip.samples, mono.samples);

  // Five samples make two whole stereo frames and one left over; the leftover is dropped, not
  // refused. The same clip is passed again, so this parse must replace the earlier samples, not
  // add to them.
  WavSpec stereo{.channels = 2, .rate = 22050, .samples = {1, 2, 3, 4, 5}};  // a torn last frame
  ASSERT_TRUE(sound::parse_wav(wav_bytes(stereo), {}, clip, error)) << error;
  EXPECT_EQ(clip.channels, 2);
  EXPECT_EQ(clip.frames(), 2u);
  EXPECT_EQ(clip.samples, (std::vector<int16_t>{1, 2, 3, 4}));
}

TEST(Wav, RefusesWhatItCannotPlayAndSaysWhy) {
  const std::vector<int16_t> some(100, 7);
  struct Case {
    const char* name;
    std::string bytes;
    WavLimits limits;
    const char* says;
  };
  // 100 samples take 200 bytes and the data chunk comes last, so cutting 10 bytes leaves the
  // headers whole and 190 bytes of samples.
  std::string truncated = wav_bytes({.samples = some});
  truncated.resize(truncated.size() - 10);
  // Each case is meant to trip one check. Without a format chunk the reader meets the data first,
  // so that case gives the same message as data placed first. 8001 frames at 8000 Hz are one frame
  // over a second, which still prints as 1.00 s; min_rate is set there so that the rate itself
  // passes. The too big file is 44 bytes of headers plus 200 of samples.
  const Case cases[] = {
      {"not RIFF", "hello, this is not a sound file", {}, "not a RIFF/WAVE file"},
      {"empty", "", {}, "not a RIFF/WAVE file"},
      {"truncated data", truncated, {}, "truncated: the data chunk says 200 bytes, 190 are there"},
      {"lying size", wav_bytes({.samples = some, .data_size_delta = 1000}), {}, "truncated"},
      {"8-bit", wav_bytes({.bits = 8, .samples = some}), {}, "8-bit samples (only 16-bit PCM is read)"},
      {"float", wav_bytes({.format = 3, .bits = 32, .samples = some}), {}, "format 3 is not PCM"},
      {"three channels", wav_bytes({.channels = 3, .samples = some}), {}, "3 channels (mono or stereo only)"},
      {"rate too low", wav_bytes({.rate = 100, .samples = some}), {}, "sample rate 100 Hz is outside"},
      {"data first", wav_bytes({.samples = some, .data_before_format = true}), {}, "sample data before the format"},
      {"no data", wav_bytes({.samples = some, .with_data = false}), {}, "no data chunk"},
      {"no format", wav_bytes({.samples = some, .with_format = false}), {}, "sample data before the format"},
      {"no samples", wav_bytes({.samples = {}}), {}, "no samples"},
      {"too long", wav_bytes({.rate = 8000, .samples = std::vector<int16_t>(8001)}), {.max_seconds = 1, .min_rate = 8000},
       "clip of 1.00 s is over the limit of 1.00 s"},
      {"too big", wav_bytes({.samples = some}), {.max_file_bytes = 100}, "over the limit of 100"},
  };
  for (const Case& c : cases) {
    SoundClip clip;
    // A marker sample: a parser that cleared or partly filled the clip before refusing would lose
    // it.
    clip.samples = {42};
    std::string error;
    EXPECT_FALSE(sound::parse_wav(c.bytes, c.limits, clip, error)) << c.name;
    // Only part of the message is compared, so the words around it may change.
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(clip.samples, std::vector<int16_t>{42}) << c.name << ": a refused file leaves the clip alone";
  }
}

TEST(Wav, LoadingNamesTheFileAndConvertsTheRate) {
  const auto dir = std::filesystem::temp_directory_path() / ("rf_wav_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string good = (dir / "good.wav").string(), bad = (dir / "bad.wav").string();
  std::vector<int16_t> ramp;
  // Steps of 100 make every midpoint a whole number, so the interpolated samples can be compared
  // exactly.
  for (int i = 0; i < 100; ++i) ramp.push_back(int16_t(i * 100));
  std::ofstream(good, std::ios::binary) << wav_bytes({.rate = 22050, .samples = ramp});
  std::ofstream(bad, std::ios::binary) << "RIFF....WAVEjunk";
  SoundClip clip;
  std::string error;
  ASSERT_TRUE(sound::load_wav(good, {}, 44100, clip, error)) << error;
  EXPECT_EQ(clip.rate, 44100);
  // Going from 22050 to 44100 Hz doubles the 100 frames, with a new sample between neighbours: (0
  // + 100) / 2 = 50.
  EXPECT_EQ(clip.frames(), 200u);
  EXPECT_EQ(clip.samples[0], 0);
  EXPECT_EQ(clip.samples[1], 50);  // halfway between the first two samples
  EXPECT_EQ(clip.samples[2], 100);
  EXPECT_FALSE(sound::load_wav(bad, {}, 44100, clip, error));
  // rfind from position 0 matches only at the start, so the message must begin with the file's
  // path.
  EXPECT_EQ(error.rfind(bad + ": ", 0), 0u) << error;
  EXPECT_FALSE(sound::load_wav((dir / "missing.wav").string(), {}, 44100, clip, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  // On Linux a directory can be opened for reading and fails only when read, so it needs a message
  // of its own.
  EXPECT_FALSE(sound::load_wav(dir.string(), {}, 44100, clip, error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

// The game's own clips must pass the default limits. The checks are EXPECTs, so one bad clip does
// not hide the others.
TEST(Wav, TheGamesClipsLoad) {
  for (const char* name : {"fire", "hit", "break", "music"}) {
    SoundClip clip;
    std::string error;
    EXPECT_TRUE(sound::load_wav(std::string(RINGFIRE_SOURCE_CONTENT) + "/sounds/" + name + ".wav", {}, 44100, clip,
                                error))
        << error;
    // After conversion to 44100 Hz, 1000 frames are about 23 ms, so a clip cut down to almost
    // nothing fails too.
    EXPECT_GT(clip.frames(), 1000u) << name;
  }
}

}  // namespace
}  // namespace rf::test
