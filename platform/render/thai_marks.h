#pragma once
// Placement of Thai marks without a shaping engine. Thai fonts of the TLWG kind carry shifted
// forms of the marks at fixed private-use code points: tone marks lowered (no upper vowel under
// them), moved left (beside the ascender of ป ฝ ฟ ฬ), and lower vowels dropped (under ฎ ฏ).
// The text renderer asks for the form here and falls back to the plain mark when the font lacks it.
namespace rf::render {

// The code point to draw for `cp`, given the last consonant before it, the character right
// before it and the one right after it (0 when none).
char32_t thai_mark_form(char32_t base, char32_t previous, char32_t cp, char32_t next);

bool is_thai_consonant(char32_t cp);
bool is_thai_upper_vowel(char32_t cp);
bool is_thai_tone_mark(char32_t cp);

}  // namespace rf::render
