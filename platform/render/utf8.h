#pragma once
// Safe UTF-8 decoding for text from content, the network or the user. Ill-formed input never
// fails: each maximal ill-formed part (a stray byte, a cut, overlong or surrogate sequence, a
// value past U+10FFFF) becomes one U+FFFD, and decoding goes on after it.
#include <string>
#include <string_view>

namespace rf::render {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The code point starting at `pos`; moves `pos` past it. `pos` must be < text.size().
char32_t next_code_point(std::string_view text, size_t& pos);
std::u32string decode_utf8(std::string_view text);
// The length of the longest prefix of at most `max_bytes` bytes that ends between characters.
size_t utf8_prefix_length(std::string_view text, size_t max_bytes);

}  // namespace rf::render
