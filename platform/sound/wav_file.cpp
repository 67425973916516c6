/*
 * Decodes WAV bytes into a clip and converts it to the wanted rate. load_wav reads the file under
 * a size limit, parse_wav walks its chunks until the sample data, and resample makes the final
 * clip. The format chunk has to come before the data, because frame size and duration depend on
 * it. Failures return false with the reason in error, and the caller's clip is written to only
 * after the checks have passed.
 */
#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/engine/bounded_file.h"

namespace rf::sound {
namespace {

// Little-endian: the bytes 44 AC 00 00 give 0xAC44, which is 44100. The casts to uint8_t keep
// bytes from 0x80 up from being sign-extended. The caller must make sure that four bytes exist at
// the offset.
uint32_t u32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t u16(std::string_view b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", s);
  return buf;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

struct Format {
  bool seen = false;
  int channels = 0;
  int rate = 0;
};

// Fills f only when every check has passed. The 16 bytes required first cover all the fixed fields
// read below; the longer extensible header is tested separately.
bool read_format(std::string_view chunk, const WavLimits& limits, Format& f, std::string& error) {
  if (chunk.size() < 16) return error = "format chunk too short (" + std::to_string(chunk.size()) + " bytes)", false;
  uint16_t tag = u16(chunk, 0);
  // The extensible header names the real format in the first two bytes of its sub-format.
  if (tag == kFormatExtensible && chunk.size() >= 26) tag = u16(chunk, 24);
  const int channels = u16(chunk, 2);
  const uint32_t rate = u32(chunk, 4);
  const int bits = u16(chunk, 14);
  if (tag != kFormatPcm) return error = "format " + std::to_string(tag) + " is not PCM (only 16-bit PCM is read)", false;
  if (bits != 16) return error = std::to_string(bits) + "-bit samples (only 16-bit PCM is read)", false;
  if (channels < 1 || channels > 2) return error = std::to_string(channels) + " channels (mono or stereo only)", false;
  // Compared as unsigned, so a huge rate is refused here before the conversion to int below could
  // turn it negative.
  if (rate < uint32_t(limits.min_rate) || rate > uint32_t(limits.max_rate))
    return error = "sample rate " + std::to_string(rate) + " Hz is outside " + std::to_string(limits.min_rate) +
                   ".." + std::to_string(limits.max_rate),
           false;
  f = {true, channels, int(rate)};
  return true;
}

}  // namespace

bool parse_wav(std::string_view b, const WavLimits& limits, SoundClip& out, std::string& error) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE")
    return error = "not a RIFF/WAVE file", false;
  if (b.size() > limits.max_file_bytes)
    return error = "file of " + std::to_string(b.size()) + " bytes is over the limit of " +
                   std::to_string(limits.max_file_bytes),
           false;
  Format fmt;
  size_t at = 12;
  // A chunk header takes 8 bytes; a shorter tail ends the walk and is ignored.
  while (at + 8 <= b.size()) {
    const std::string_view id = b.substr(at, 4);
    const uint32_t size = u32(b, at + 4);
    at += 8;
    // The bytes left after the header. Chunk sizes come from the file and are compared with this
    // before anything is read or skipped.
    const size_t present = b.size() - at;
    if (id == "data") {
      if (!fmt.seen) return error = "sample data before the format chunk", false;
      if (size > present)
        return error = "truncated: the data chunk says " + std::to_string(size) + " bytes, " +
                       std::to_string(present) + " are there",
               false;
      const size_t block = size_t(fmt.channels) * 2;
      // Stereo has 4 bytes per frame, so 10 bytes of data give 2 frames and the last 2 bytes are
      // dropped.
      const size_t frames = size / block;  // a torn last frame is left out
      if (frames == 0) return error = "no samples", false;
      if (double(frames) / fmt.rate > limits.max_seconds)
        return error = "clip of " + seconds_text(double(frames) / fmt.rate) + " is over the limit of " +
                       seconds_text(limits.max_seconds),
               false;
      out.rate = fmt.rate;
      out.channels = fmt.channels;
      out.samples.resize(frames * size_t(fmt.channels));
      for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = int16_t(u16(b, at + 2 * i));
      return true;
    }
    if (size > present) return error = "truncated: a chunk runs past the end of the file", false;
    if (id == "fmt " && !read_format(b.substr(at, size), limits, fmt, error)) return false;
    // A chunk of 5 bytes moves the position by 6. If the file ends without the pad byte, the
    // position lands one past the end and the loop condition stops the walk.
    at += size + (size & 1);  // chunks are padded to even sizes
  }
  return error = fmt.seen ? "no data chunk" : "no format chunk", false;
}

SoundClip resample(const SoundClip& clip, int rate) {
  if (clip.rate == rate || rate <= 0 || clip.frames() == 0) return clip;
  SoundClip out;
  out.rate = rate;
  out.channels = clip.channels;
  const size_t in_frames = clip.frames();
  // Three frames at 22050 Hz become six at 44100 Hz. One frame going from 48000 to 44100 would
  // round down to none, so at least one is kept.
  const size_t frames = std::max<size_t>(1, size_t(double(in_frames) * rate / clip.rate));
  out.samples.resize(frames * size_t(clip.channels));
  const double ratio = double(clip.rate) / rate;
  for (size_t f = 0; f < frames; ++f) {
    const double src = f * ratio;
    const size_t i = std::min(size_t(src), in_frames - 1);
    // Past the last input frame both neighbours are that frame, so its value is held. In the
    // example above, output frame 5 falls at 2.5 and takes frame 2 unchanged, while frame 1 falls
    // at 0.5 and is the mean of frames 0 and 1.
    const size_t j = std::min(i + 1, in_frames - 1);
    const double t = src - double(i);
    for (int c = 0; c < clip.channels; ++c) {
      const double a = clip.samples[i * clip.channels + c], b = clip.samples[j * clip.channels + c];
      // The result lies between two 16-bit samples, so the narrowing cast cannot overflow.
      out.samples[f * clip.channels + c] = int16_t(std::lround(a + (b - a) * t));
    }
  }
  return out;
}

bool load_wav(const std::string& path, const WavLimits& limits, int rate, SoundClip& out, std::string& error) {
  std::string bytes;
  if (!read_bounded_file(path, limits.max_file_bytes, bytes, error)) return false;
  // Decoded into a local clip, so a failure leaves the caller's clip as it was.
  SoundClip clip;
  if (!parse_wav(bytes, limits, clip, error)) return error = path + ": " + error, false;
  out = resample(clip, rate);
  return true;
}

}  // namespace rf::sound
