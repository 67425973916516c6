#pragma once
#include "platform/engine/component_registry.h"

namespace rf::phys {

// Registers "Collider2D" and "Body2D".
void register_physics_components(ComponentRegistry& registry);

}  // namespace rf::phys
