#pragma once
// The arena's part of the --report summary:
//   local       {name, score, box, hp, hp_max, hpmax (the same, the older name), heroes, x, y} of the
//               local avatar, or null
//   avatars     [{name, owner, x, y, local}] for every avatar copy on this peer
//   boxes       objects tagged "Box"; bullets: objects tagged "Amm"; hero_units: hero units
//   bots        [{name, score, hp, heroes, owner}] for every bot copy on this peer (owner 0: the room)
//   hints       ids of the first-match hints shown in this match, in order, or null without hints
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace rf {

void add_arena_report(Engine& engine, nlohmann::json& report);

// The match outcome and the scoreboard:
//   match       {level, target, killed, time_left, won, failed, left, avatar_died_at, ended_at} of the
//               scene's controller, or null; the two times are game seconds since the match began
//               (the local avatar's death; the win or fail panel, or leaving), null until then
//   scoreboard  the scoreboard's row texts, top to bottom, or null without a scoreboard
//   time_scale  the game clock's time scale (0 while an outcome panel or another pause holds it)
void add_outcome_report(Engine& engine, nlohmann::json& report);

}  // namespace rf
