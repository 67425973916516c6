#pragma once
// The game's names for what the window writes into the engine's input: the axes and the fire
// button the avatar reads (arena/Player_Control), its two on-screen sticks and the tag of the
// scene group that holds them (room_game's "UIControlPlayer", hidden on desktops).
#include "platform/window/input_names.h"

namespace rf::app {

window::InputNames game_input_names();

}  // namespace rf::app
