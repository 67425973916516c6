#pragma once
#include "platform/engine/component_registry.h"

namespace rf {

// Registers the lobby and room controllers' component types.
void register_lobby_components(ComponentRegistry& registry);

}  // namespace rf
