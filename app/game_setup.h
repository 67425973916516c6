#pragma once
// Puts the game together on an engine: component types, resource types, layers.
#include <string>

#include "platform/engine/engine.h"

namespace rf::app {

// Registers every game component and resource type and loads the layer table.
// Returns false with `error` set when the content is unusable.
bool set_up_game(Engine& engine, std::string& error);

}  // namespace rf::app
