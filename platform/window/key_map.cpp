#include "key_map.h"

#include <array>
#include <utility>

namespace rf::window {
namespace {

// Letters and digits share their codes with the engine's names ('a' is KeyCode::A, '0' Alpha0).
std::optional<KeyCode> latin(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<KeyCode>(c);
  return std::nullopt;
}

// F1 to F12.
std::optional<KeyCode> function_key(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return std::nullopt;
  int n = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 12) return std::nullopt;
  return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
}

// Named keys by `key` (older browsers' names too); the left-hand modifiers by `code`, as the
// right-hand ones have no engine name.
std::optional<KeyCode> named(std::string_view key, std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, KeyCode>, 17> table{{
      {"Backspace", KeyCode::Backspace}, {"Tab", KeyCode::Tab},           {"Enter", KeyCode::Return},
      {"Escape", KeyCode::Escape},       {"Esc", KeyCode::Escape},        {" ", KeyCode::Space},
      {"Spacebar", KeyCode::Space},      {"Delete", KeyCode::Delete},     {"Del", KeyCode::Delete},
      {"ArrowUp", KeyCode::UpArrow},     {"Up", KeyCode::UpArrow},        {"ArrowDown", KeyCode::DownArrow},
      {"Down", KeyCode::DownArrow},      {"ArrowRight", KeyCode::RightArrow}, {"Right", KeyCode::RightArrow},
      {"ArrowLeft", KeyCode::LeftArrow}, {"Left", KeyCode::LeftArrow},
  }};
  for (const auto& [name, k] : table)
    if (name == key) return k;
  if (code == "ShiftLeft") return KeyCode::LeftShift;
  if (code == "ControlLeft") return KeyCode::LeftControl;
  return function_key(key);
}

// By position: "KeyA".."KeyZ", "Digit0".."Digit9".
std::optional<KeyCode> by_position(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key") return latin(code[3]);
  if (code.size() == 6 && code.substr(0, 5) == "Digit") return latin(code[5]);
  return std::nullopt;
}

// The keypad by position, whatever Num Lock makes its keys type.
std::optional<KeyCode> keypad(std::string_view code) {
  if (code == "NumpadEnter") return KeyCode::Return;
  if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9')
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad0) + (code[6] - '0'));
  return std::nullopt;
}

}  // namespace

std::optional<KeyCode> key_from_dom(std::string_view key, std::string_view code) {
  if (code.substr(0, 6) == "Numpad") return keypad(code);
  if (key.size() == 1)
    if (const std::optional<KeyCode> k = latin(key[0])) return k;
  if (const std::optional<KeyCode> k = named(key, code)) return k;
  // A character that is not a Latin letter or digit (or none): the key where it sits.
  return by_position(code);
}

Vec2 keyboard_axes(const Input& in) {
  // Two keys for one direction count once: D and Right together still give 1.
  auto held = [&](KeyCode a, KeyCode b) { return in.key(a) || in.key(b) ? 1.0f : 0.0f; };
  // Opposite keys cancel to 0. Diagonals are not normalised, so W with D gives (1, 1).
  return {held(KeyCode::D, KeyCode::RightArrow) - held(KeyCode::A, KeyCode::LeftArrow),
          held(KeyCode::W, KeyCode::UpArrow) - held(KeyCode::S, KeyCode::DownArrow)};
}

}  // namespace rf::window
