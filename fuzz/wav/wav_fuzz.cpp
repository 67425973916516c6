// Fuzz target of the WAV reader: any bytes are either refused with a reason (the clip left as it
// was) or decoded into a clip that keeps the reader's promises; a decoded clip is then converted to
// the mixer's rate and played, looping and not, through a small mixer.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/sound/mixer.h"
#include "platform/sound/wav_file.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  rf::sound::WavLimits limits;
  limits.max_file_bytes = 1u << 20;
  limits.max_seconds = 2;  // keeps the conversion below small
  rf::sound::SoundClip clip;
  clip.samples = {123};
  std::string error;
  if (!rf::sound::parse_wav(bytes, limits, clip, error)) {
    check(!error.empty() && clip.samples.size() == 1 && clip.samples[0] == 123);
    return 0;
  }
  check(error.empty());
  check(clip.channels == 1 || clip.channels == 2);
  check(clip.rate >= limits.min_rate && clip.rate <= limits.max_rate);
  check(clip.frames() > 0 && clip.samples.size() == clip.frames() * size_t(clip.channels));
  check(clip.seconds() <= limits.max_seconds);
  auto converted = std::make_shared<rf::sound::SoundClip>(rf::sound::resample(clip, 44100));
  check(converted->rate == 44100 && converted->channels == clip.channels && converted->frames() > 0);
  rf::sound::Mixer mixer(2);
  mixer.apply({rf::sound::MixCommand::Op::Play, 1, converted, 0.5f, true});
  mixer.apply({rf::sound::MixCommand::Op::Play, 2, converted, 1.0f, false});
  int16_t out[2 * 700];
  for (int i = 0; i < 3; ++i) mixer.mix(out, 700);
  check(mixer.playing(1));
  return 0;
}
