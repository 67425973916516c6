#pragma once
// What each fuzz target gives the replay driver (and, written out, libFuzzer's starting corpus):
// valid inputs to start from, and words of its input language worth splicing in.
#include <cstdint>
#include <string>
#include <vector>

namespace rf::fuzz {

using Input = std::vector<uint8_t>;

std::vector<Input> seeds();
std::vector<std::string> tokens();

inline Input text_input(const std::string& text) { return Input(text.begin(), text.end()); }

}  // namespace rf::fuzz
