// UTF-8 decoding of text the renderer is given: well-formed text decodes exactly, and every
// kind of ill-formed input turns into replacement characters without losing what follows.
#include "platform/render/utf8.h"

#include <gtest/gtest.h>

namespace rf::render {
namespace {

constexpr char32_t R = kReplacementChar;

struct Case {
  const char* what;
  std::string bytes;
  std::u32string expected;
};

TEST(Utf8, DecodesWellFormedAndReplacesEachIllFormedPart) {
  const Case cases[] = {
      {"ascii", "Score 10", U"Score 10"},
      {"chinese", "敌人", U"敌人"},
      {"thai with marks", "เริ่ม", U"\u0E40\u0E23\u0E34\u0E48\u0E21"},
      {"four bytes", "\xF0\x9F\x99\x82!", U"\U0001F642!"},
      {"highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"stray continuation", "a\x80z", {U'a', R, U'z'}},
      {"invalid leads", "\xC0\xC1\xF5\xFF", {R, R, R, R}},
      {"overlong two bytes", "\xC0\xAF", {R, R}},
      {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"cut at the end", "ok\xE6\x95", {U'o', U'k', R}},
      {"cut before ascii", "\xE6\x95x", {R, U'x'}},
      {"cut before another lead", "\xE6\xE6\x95\xB0", {R, U'\u6570'}},
      {"nul kept", std::string("a\0b", 3), {U'a', U'\0', U'b'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_utf8(c.bytes), c.expected) << c.what;
}

TEST(Utf8, PrefixNeverCutsACharacter) {
  const std::string text = "a敌人";  // 1 + 3 + 3 bytes
  EXPECT_EQ(utf8_prefix_length(text, 100), 7u);
  EXPECT_EQ(utf8_prefix_length(text, 7), 7u);
  EXPECT_EQ(utf8_prefix_length(text, 6), 4u);
  EXPECT_EQ(utf8_prefix_length(text, 3), 1u);
  EXPECT_EQ(utf8_prefix_length(text, 0), 0u);
  // An ill-formed byte counts as one character of one byte.
  EXPECT_EQ(utf8_prefix_length("\xFF\xFF\xFF", 2), 2u);
}

}  // namespace
}  // namespace rf::render
