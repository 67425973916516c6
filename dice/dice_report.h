#pragma once
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace rf {

// Adds "dice" to the report while a board is loaded: the turn state, the three faces, the steps
// left, the token's square, the number of squares and the recent turns.
void add_dice_report(Engine& engine, nlohmann::json& report);

}  // namespace rf
