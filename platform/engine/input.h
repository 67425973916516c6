#pragma once
// Input as the game reads it: axes, buttons, keys, the mouse and the on-screen joysticks.
// A back end (window events, a script or the autopilot) writes it before each frame.
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "geometry.h"
#include "key_code.h"

namespace rf {

struct JoystickState {
  bool touched = false;
  float horizontal = 0;  // -1 .. 1
  float vertical = 0;
  float distance = 0;  // 0 .. 1 from the centre
};

class Input {
 public:
  // Reading (game side).
  float axis(std::string_view name) const;
  bool button(std::string_view name) const;       // held
  bool key(KeyCode k) const { return held_.count(k) != 0; }
  bool key_down(KeyCode k) const { return pressed_.count(k) != 0; }  // pressed this frame
  Vec2 mouse_position() const { return mouse_; }  // pixels, origin bottom-left
  JoystickState joystick(std::string_view name) const;

  // Writing (back end side).
  void set_axis(std::string_view name, float value);
  void set_button(std::string_view name, bool held);
  void press_key(KeyCode k);     // down this frame, held until released
  void release_key(KeyCode k);
  void tap_key(KeyCode k);       // down for exactly one frame
  void set_mouse_position(Vec2 p) { mouse_ = p; }
  void set_joystick(std::string_view name, JoystickState s);
  // Called by the engine after each frame: clears the one-frame flags.
  void end_frame();

 private:
  std::map<std::string, float, std::less<>> axes_;
  std::set<std::string, std::less<>> buttons_;
  std::set<KeyCode> held_, pressed_, tapped_;
  Vec2 mouse_{};
  std::map<std::string, JoystickState, std::less<>> joysticks_;
};

}  // namespace rf
