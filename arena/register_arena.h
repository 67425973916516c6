#pragma once
#include "platform/engine/component_registry.h"

namespace rf {

// Registers the arena's component types with their field tables: "Player_Control",
// "FollowTarget", "Hero_Control", "ScrAmm", "ScrBox", "Control_Amm", "Control_Map", "UI_Hero",
// "AI_Control".
void register_arena_components(ComponentRegistry& registry);

}  // namespace rf
