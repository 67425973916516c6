#pragma once
#include "platform/engine/component_registry.h"

namespace rf::phys {

// Registers the 3D kinds: "RigidBody3D", "BoxCollider3D", and the 3D camera and look the board
// draws with, "Camera3D" and "SolidBox".
void register_3d_components(ComponentRegistry& registry);

}  // namespace rf::phys
