#pragma once
#include <string>
#include <vector>

#include "platform/engine/component_registry.h"

namespace rf {

// Registers the lobby and room controllers' component types.
void register_lobby_components(ComponentRegistry& registry);
// The templates the lobby's behaviours make by fixed name (the local avatar).
std::vector<std::string> lobby_spawned_templates();

}  // namespace rf
