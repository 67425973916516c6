#pragma once
// Bots' display names: "敌人" and a number from 100 to 999. Drawn at random they collide (a dozen
// bots over a match share a number now and then, and an empty player name becomes "敌人" and three
// digits as well), and the scoreboard then shows one name twice. The number is drawn once; when a
// fighter already goes by that name, the next free number after it is taken, wrapping from 999 to
// 100, so a seed still gives the same names and the draw count never changes.
#include <set>
#include <string>

#include "platform/engine/engine.h"

namespace rf {

inline constexpr int kBotNumberFirst = 100;
inline constexpr int kBotNumberEnd = 1000;  // one past the last

// The name for the drawn number `drawn` (100..999) that no entry of `taken` holds; the drawn name
// itself when every number is taken.
std::string free_bot_name(const std::string& prefix, int drawn, const std::set<std::string>& taken);

// The names fighters go by here: every live bot's and every player's in the room.
std::set<std::string> fighter_names(const Engine& engine);

}  // namespace rf
