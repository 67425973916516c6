#include "utf8.h"

namespace rf::render {
namespace {

// Allowed range of the second byte after a lead byte; later bytes are always 80..BF.
struct Lead {
  int length;
  unsigned char lo, hi;
  char32_t bits;
};

Lead lead_of(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF, b & 0x1Fu};
  if (b == 0xE0) return {3, 0xA0, 0xBF, b & 0x0Fu};  // no overlongs
  if (b == 0xED) return {3, 0x80, 0x9F, b & 0x0Fu};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF, b & 0x0Fu};
  if (b == 0xF0) return {4, 0x90, 0xBF, b & 0x07u};
  if (b == 0xF4) return {4, 0x80, 0x8F, b & 0x07u};  // nothing past U+10FFFF
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF, b & 0x07u};
  return {0, 0, 0, 0};  // continuation bytes, C0, C1, F5..FF
}

}  // namespace

char32_t next_code_point(std::string_view text, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos++]);
  if (b0 < 0x80) return b0;
  const Lead lead = lead_of(b0);
  if (lead.length == 0) return kReplacementChar;
  char32_t cp = lead.bits;
  for (int i = 1; i < lead.length; ++i) {
    if (pos >= text.size()) return kReplacementChar;
    const auto b = static_cast<unsigned char>(text[pos]);
    const unsigned char lo = i == 1 ? lead.lo : 0x80, hi = i == 1 ? lead.hi : 0xBF;
    if (b < lo || b > hi) return kReplacementChar;  // this byte starts the next character
    cp = (cp << 6) | (b & 0x3Fu);
    ++pos;
  }
  return cp;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) out.push_back(next_code_point(text, pos));
  return out;
}

size_t utf8_prefix_length(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    next_code_point(text, next);
    if (next > max_bytes) break;
    pos = next;
  }
  return pos;
}

}  // namespace rf::render
