#pragma once
#include <string>
#include <vector>

#include "platform/engine/component_registry.h"

namespace rf {

// Registers the dice board's component types: "Control_Game", "Map_Control", "Scr_Home",
// "Scr_Dice" and "UIImageDice".
void register_dice_components(ComponentRegistry& registry);
// The templates the board makes by fixed name: the thrown die "Dice".
std::vector<std::string> dice_spawned_templates();

}  // namespace rf
