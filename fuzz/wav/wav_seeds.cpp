// Starting inputs of the WAV target: mono and stereo PCM, padded and extensible headers, and a few
// broken files.
#include <string>

#include "fuzz_seeds.h"

namespace rf::fuzz {
namespace {

// Builds WAV files in memory, byte by byte in little-endian order whatever the host. wav()
// assembles the format chunk, an optional extra chunk and the data chunk first, because the RIFF
// header in front needs their total size. seeds() varies its arguments and tokens() adds chunk
// names and common field values.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}

std::string wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t frames, bool extensible = false,
                bool extra = false) {
  std::string fmt = "fmt ";
  // The extensible form adds a 2-byte size and the 22 bytes it announces: 2 for bits, 4 for the
  // mask and 16 for the subformat, which starts with the tag. That makes 16 + 2 + 22 = 40.
  put32(fmt, extensible ? 40 : 16);
  put16(fmt, extensible ? 0xFFFE : tag);
  put16(fmt, channels);
  put32(fmt, rate);
  put32(fmt, rate * channels * bits / 8);
  put16(fmt, uint16_t(channels * bits / 8));
  put16(fmt, bits);
  if (extensible) {
    put16(fmt, 22);
    put16(fmt, bits);
    put32(fmt, 0);
    put16(fmt, tag);
    fmt += std::string(14, '\x10');
  }
  std::string body = "WAVE" + fmt;
  // The chunk declares 3 bytes, and the fourth is the pad that brings it to an even length. The
  // explicit 12 keeps the zero bytes in the string.
  if (extra) body += std::string("LIST\x03\0\0\0abc\0", 12);
  std::string data = "data";
  put32(data, uint32_t(frames * channels * bits / 8));
  for (size_t i = 0; i < frames * channels; ++i) put16(data, uint16_t(i * 977));
  body += data;
  std::string out = "RIFF";
  put32(out, uint32_t(body.size()));
  return out + body;
}

}  // namespace

std::vector<Input> seeds() {
  std::string truncated = wav(1, 1, 44100, 16, 50);
  // The 50 frames take 100 data bytes; 93 remain, while both size fields still count the full
  // file.
  truncated.resize(truncated.size() - 7);
  return {text_input(wav(1, 1, 44100, 16, 64)),      text_input(wav(1, 2, 22050, 16, 33, false, true)),
          text_input(wav(1, 1, 8000, 16, 3, true)),  text_input(wav(3, 1, 44100, 32, 10)),
          text_input(wav(1, 1, 44100, 8, 10)),       text_input(truncated),
          text_input("RIFF\x04\0\0\0WAVE")};
}

std::vector<std::string> tokens() {
  return {"RIFF", "WAVE", "fmt ", "data", "LIST", std::string("\x10\0\0\0", 4), std::string("\x01\0", 2),
          std::string("\x02\0", 2), std::string("\xFE\xFF", 2), std::string("\x44\xAC\0\0", 4),
          std::string("\xFF\xFF\xFF\xFF", 4)};
}

}  // namespace rf::fuzz
