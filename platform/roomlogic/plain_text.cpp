#include "plain_text.h"

#include <cstdint>

namespace rf::room {
namespace {

// Length of the UTF-8 sequence at `at` and its code point; 0 when the bytes there are not UTF-8
// (overlong forms, UTF-16 surrogates and code points past U+10FFFF included).
size_t utf8_sequence(std::string_view text, size_t at, uint32_t& cp) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char c = s[at];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t extra;
  if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
  else return 0;
  if (text.size() - at <= extra) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    if ((s[at + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[at + k] & 0x3F);
  }
  if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    return 0;
  return extra + 1;
}

bool is_control(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// One pass over the text; ASCII, nearly all of what names hold, takes the short way.
template <bool kPlain>
bool check(std::string_view text) {
  uint32_t cp = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (kPlain && (c < 0x20 || c == 0x7F)) return false;
      ++i;
      continue;
    }
    const size_t n = utf8_sequence(text, i, cp);
    if (n == 0 || (kPlain && cp <= 0x9F)) return false;
    i += n;
  }
  return true;
}

void append_hex(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return check<false>(text); }

bool is_plain_text(std::string_view text) { return check<true>(text); }

std::string log_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  uint32_t cp = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8_sequence(text, i, cp);
    if (n == 0) {
      append_hex(out, static_cast<unsigned char>(text[i++]));
      continue;
    }
    if (cp == '\\') out += "\\\\";
    else if (cp == '\n') out += "\\n";
    else if (cp == '\r') out += "\\r";
    else if (cp == '\t') out += "\\t";
    else if (is_control(cp))
      for (size_t k = 0; k < n; ++k) append_hex(out, static_cast<unsigned char>(text[i + k]));
    else out.append(text, i, n);
    i += n;
  }
  return out;
}

}  // namespace rf::room
