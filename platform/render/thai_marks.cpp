/*
 * Chooses the code point to draw for a Thai mark from the characters around it. Tone marks are
 * tested first, then upper vowels over a tall consonant, then lower vowels under a descender;
 * anything else comes back unchanged. Where shifted forms run in the order of the plain marks, the
 * mark's offset is added to the first form.
 */
#include "thai_marks.h"

namespace rf::render {
namespace {

constexpr char32_t kSaraAm = 0x0E33;       // carries its own upper ring, so a tone mark before it stays high
constexpr char32_t kToneLowLeft = 0xF705;  // five forms, in the order of U+0E48..U+0E4C
constexpr char32_t kToneLow = 0xF70A;
constexpr char32_t kToneHighLeft = 0xF713;
constexpr char32_t kVowelLeft = 0xF701;       // U+0E34..U+0E37
constexpr char32_t kLowerVowelDown = 0xF718;  // U+0E38..U+0E3A

bool is_tall(char32_t c) { return c == 0x0E1B || c == 0x0E1D || c == 0x0E1F || c == 0x0E2C; }
bool has_descender(char32_t c) { return c == 0x0E0E || c == 0x0E0F; }
bool is_lower_vowel(char32_t c) { return c >= 0x0E38 && c <= 0x0E3A; }

char32_t upper_vowel_left(char32_t cp) {
  // U+0E36 is offset 2, giving U+F703.
  if (cp >= 0x0E34 && cp <= 0x0E37) return kVowelLeft + (cp - 0x0E34);
  if (cp == 0x0E31) return 0xF710;
  if (cp == 0x0E4D) return 0xF711;
  if (cp == 0x0E47) return 0xF712;
  return cp;
}

}  // namespace

bool is_thai_consonant(char32_t cp) { return cp >= 0x0E01 && cp <= 0x0E2E; }
bool is_thai_upper_vowel(char32_t cp) {
  return cp == 0x0E31 || (cp >= 0x0E34 && cp <= 0x0E37) || cp == 0x0E47 || cp == 0x0E4D;
}
bool is_thai_tone_mark(char32_t cp) { return cp >= 0x0E48 && cp <= 0x0E4C; }

char32_t thai_mark_form(char32_t base, char32_t previous, char32_t cp, char32_t next) {
  if (is_thai_tone_mark(cp)) {
    const char32_t i = cp - 0x0E48;
    // "High" means something already fills the space just above the consonant.
    const bool high = is_thai_upper_vowel(previous) || next == kSaraAm;
    if (high) return is_tall(base) ? kToneHighLeft + i : cp;
    // U+0E49 is offset 1: right after U+0E1B it becomes U+F706, after U+0E01 it becomes U+F70B.
    return (is_tall(base) ? kToneLowLeft : kToneLow) + i;
  }
  if (is_thai_upper_vowel(cp) && is_tall(base)) return upper_vowel_left(cp);
  if (is_lower_vowel(cp) && has_descender(base)) return kLowerVowelDown + (cp - 0x0E38);
  return cp;
}

}  // namespace rf::render
