/*
 * Stores the current input state by name or key code: the back end fills it through the setters
 * and the game reads it back. Held keys stay until released, while the pressed and tapped sets
 * last only until end_frame, which must run once per frame.
 */
#include "input.h"

#include <algorithm>

namespace rf {

float Input::axis(std::string_view name) const {
  auto it = axes_.find(name);
  return it == axes_.end() ? 0.0f : it->second;
}

bool Input::button(std::string_view name) const { return buttons_.find(name) != buttons_.end(); }

JoystickState Input::joystick(std::string_view name) const {
  auto it = joysticks_.find(name);
  return it == joysticks_.end() ? JoystickState{} : it->second;
}

void Input::set_axis(std::string_view name, float value) { axes_[std::string(name)] = std::clamp(value, -1.0f, 1.0f); }

void Input::set_button(std::string_view name, bool held) {
  if (held)
    buttons_.emplace(name);
  else if (auto it = buttons_.find(name); it != buttons_.end())
    buttons_.erase(it);
}

void Input::press_key(KeyCode k) {
  // insert reports whether the key was new, so repeated presses of a held key do not count as
  // pressed again.
  if (held_.insert(k).second) pressed_.insert(k);
}

void Input::release_key(KeyCode k) { held_.erase(k); }

void Input::tap_key(KeyCode k) {
  press_key(k);
  tapped_.insert(k);
}

void Input::set_joystick(std::string_view name, JoystickState s) { joysticks_[std::string(name)] = s; }

void Input::end_frame() {
  pressed_.clear();
  // Ends a tap by releasing the key, even if it was already held before the tap.
  for (KeyCode k : tapped_) held_.erase(k);
  tapped_.clear();
}

}  // namespace rf
