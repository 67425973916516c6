#pragma once
// Keyboard to the engine's input: the one place key names are decided, for both sources of keys
// (SDL key codes on the desktop, the DOM's KeyboardEvent in the browser), and the two axes of
// WASD and the arrow keys (-1, 0 or 1), which the window writes under the game's names.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/engine/geometry.h"
#include "platform/engine/input.h"
#include "platform/engine/key_code.h"

namespace rf::window {

// The engine key for an SDL key code (SDL_Keycode); nothing for keys the engine does not name
// (key_map_sdl.cpp, desktop only).
std::optional<KeyCode> key_from_sdl(int32_t sdl_key);
// The engine key for a DOM KeyboardEvent's `key` and `code`, as SDL would name it: by the
// character the key types on the user's layout (`key`), by its position (`code`) where that
// character is not a Latin letter or digit (another script's layout, a shifted digit), and the
// keypad by position. Nothing for keys the engine does not name.
std::optional<KeyCode> key_from_dom(std::string_view key, std::string_view code);
// Horizontal: D or Right minus A or Left; vertical: W or Up minus S or Down, from held keys.
Vec2 keyboard_axes(const Input& input);

}  // namespace rf::window
