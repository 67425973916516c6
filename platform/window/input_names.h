#pragma once
// The names under which the window writes the engine's input, given by the game: the window knows
// keys, the mouse and on-screen sticks, not what the game calls them. An empty name is not written.
#include <array>
#include <string>

namespace rf::window {

struct InputNames {
  std::string horizontal;  // axis: D or Right minus A or Left (key_map.h)
  std::string vertical;    // axis: W or Up minus S or Down
  std::string fire;        // button: held while the left mouse button, pressed over the game, is down
  // The on-screen sticks as joysticks: the one at the lower left, the one at the lower right.
  std::array<std::string, 2> sticks;
  std::string sticks_tag;  // the sticks show while an object with this tag is active
};

}  // namespace rf::window
