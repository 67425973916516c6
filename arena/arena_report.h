#pragma once
// The arena's part of the --report summary:
//   local       {name, score, box, hp, hpmax, heroes, x, y} of the local avatar, or null
//   avatars     [{name, owner, x, y, local}] for every avatar copy on this peer
//   boxes       objects tagged "Box"; bullets: objects tagged "Amm"; hero_units: hero units
//   bots        [{name, score, hp, heroes, owner}] for every bot copy on this peer (owner 0: the room)
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace rf {

void add_arena_report(Engine& engine, nlohmann::json& report);

}  // namespace rf
