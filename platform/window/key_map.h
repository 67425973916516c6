#pragma once
// Keyboard to the engine's input: SDL key codes to the engine's KeyCode, and the two axes of
// WASD and the arrow keys (-1, 0 or 1), which the window writes under the game's names.
#include <cstdint>
#include <optional>

#include "platform/engine/geometry.h"
#include "platform/engine/input.h"
#include "platform/engine/key_code.h"

namespace rf::window {

// The engine key for an SDL key code (SDL_Keycode); nothing for keys the engine does not name.
std::optional<KeyCode> key_from_sdl(int32_t sdl_key);
// Horizontal: D or Right minus A or Left; vertical: W or Up minus S or Down, from held keys.
Vec2 keyboard_axes(const Input& input);

}  // namespace rf::window
