#pragma once
// The preference keys of the local profile.
#include <string>

namespace rf::pref {

inline constexpr const char* kVer = "ver";        // int: 1 once the profile is initialised
inline constexpr const char* kGold = "gold";      // int: gold balance
inline constexpr const char* kName = "name";      // string: display name
inline constexpr const char* kServer = "server";  // string: region code shown as chosen
inline constexpr const char* kTest = "test";      // int: 1 = test game
inline constexpr const char* kReward = "reward";  // int: 1 = one-match bonus
inline constexpr const char* kLevel = "level";    // int: campaign level, 0-based
inline constexpr const char* kLang = "lang";      // string: interface language, "zh" or "en"
inline constexpr const char* kHints = "hints";    // int: first-match hints shown or learned, one bit each

// "hero" followed by the catalogue index in decimal: 1 = owned.
inline std::string hero(int index) { return "hero" + std::to_string(index); }

}  // namespace rf::pref
