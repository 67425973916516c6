#pragma once
// Builds WAV bytes for tests, valid or broken on purpose.
#include <cstdint>
#include <string>
#include <vector>

namespace rf::test {

struct WavSpec {
  uint16_t format = 1;  // PCM
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  std::vector<int16_t> samples;
  int32_t data_size_delta = 0;  // added to the data chunk's stated size (a lying header)
  bool data_before_format = false;
  bool with_format = true, with_data = true;
  std::string extra_chunk;      // an unknown chunk before the data ("LIST" with this body)
};

inline void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
inline void put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}

inline std::string wav_bytes(const WavSpec& w) {
  std::string fmt = "fmt ";
  put32(fmt, 16);
  put16(fmt, w.format);
  put16(fmt, w.channels);
  put32(fmt, w.rate);
  put32(fmt, w.rate * w.channels * w.bits / 8);
  put16(fmt, uint16_t(w.channels * w.bits / 8));
  put16(fmt, w.bits);
  std::string data = "data";
  put32(data, uint32_t(int64_t(w.samples.size() * 2) + w.data_size_delta));
  for (int16_t s : w.samples) put16(data, uint16_t(s));
  std::string extra;
  if (!w.extra_chunk.empty()) {
    extra = "LIST";
    put32(extra, uint32_t(w.extra_chunk.size()));
    extra += w.extra_chunk;
    if (w.extra_chunk.size() & 1) extra.push_back('\0');
  }
  std::string body = "WAVE";
  if (w.data_before_format) {
    if (w.with_data) body += data;
    if (w.with_format) body += fmt;
  } else {
    if (w.with_format) body += fmt;
    body += extra;
    if (w.with_data) body += data;
  }
  std::string out = "RIFF";
  put32(out, uint32_t(body.size()));
  return out + body;
}

}  // namespace rf::test
