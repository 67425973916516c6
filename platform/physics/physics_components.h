#pragma once
#include "platform/engine/component_registry.h"

namespace rf::phys {

// Registers "Collider2D", "Body2D" and "ProximitySensor".
void register_physics_components(ComponentRegistry& registry);

}  // namespace rf::phys
