#pragma once
// Puts the game together on an engine: component and resource types, layers, the physics and
// room service modules.
#include <string>

#include "platform/engine/engine.h"

namespace rf::app {

struct GameSetup {
  std::string relay;         // HOST:PORT for every region; empty: the region file or the defaults
  std::string regions_file;  // region table; empty: every region on 127.0.0.1
  bool offline = false;      // start in the room service's offline mode
};

// Returns false with `error` set when the content or the region table is unusable.
bool set_up_game(Engine& engine, const GameSetup& setup, std::string& error);

}  // namespace rf::app
