#pragma once
#include <string>
#include <vector>

#include "platform/engine/component_registry.h"

namespace rf {

// Registers the arena's component types with their field tables: "Player_Control",
// "FollowTarget", "Hero_Control", "ScrAmm", "ScrBox", "Control_Amm", "Control_Map", "UI_Hero",
// "BtnHero", "UI_DelHero", "UI_Game", "AI_Control".
void register_arena_components(ComponentRegistry& registry);
// The templates the arena's behaviours make by fixed name (bots, boxes, the avatar's build
// effect, the HUD's roster buttons, removal entries and scan markers). Templates named in content fields are found by following the content itself.
std::vector<std::string> arena_spawned_templates();

}  // namespace rf
