#pragma once
// The two on-screen joysticks, one at the lower left and one at the lower right of the screen,
// driven by touch or the mouse, written to the engine's input under the names the game gives
// (input_names.h). They exist while a scene object with the game's sticks tag is active, so the
// game decides when they show (on desktops it hides that group unless it runs as on a touch
// device). Positions are in the game's screen points (reference pixels, origin bottom-left).
#include <array>
#include <string>
#include <utility>

#include "platform/engine/geometry.h"
#include "platform/engine/input.h"
#include "platform/render/draw_list.h"
#include "input_names.h"

namespace rf {
class Engine;
}

namespace rf::window {

// Centres in screen points: the left stick from the bottom-left corner, the right one from the
// bottom-right, placed clear of the HUD's roster row (bottom left) and its button column (right edge).
struct StickLayout {
  Vec2 move{190, 250};
  Vec2 atk{310, 200};  // x from the right edge
  float radius = 100;  // full deflection
  float grab = 1.2f;   // a press within grab × radius of the centre takes the stick
  float knob = 40;
};

// A stick's state for a pointer at `point`: the offset from the centre over the radius, clamped
// to the unit circle.
JoystickState stick_state(Vec2 centre, float radius, Vec2 point);

class TouchSticks {
 public:
  static constexpr int kMouse = -1;  // the pointer id of the mouse; fingers use their own ids

  explicit TouchSticks(InputNames names, StickLayout layout = {}) : names_(std::move(names)), layout_(layout) {}
  const StickLayout& layout() const { return layout_; }

  // Whether the group (the objects with the sticks tag) is shown in this scene; the sticks let go
  // when it is hidden.
  bool refresh(const Engine& engine);
  void show(bool visible);
  bool visible() const { return visible_; }
  Vec2 centre(int stick, Vec2 screen_size) const;

  // true when the press took a stick (the game and the UI do not see it then).
  bool press(int pointer, Vec2 point, Vec2 screen_size);
  bool move(int pointer, Vec2 point, Vec2 screen_size);
  bool release(int pointer);
  // Both sticks let go (the window lost the pointers).
  void release_all() { sticks_ = {}; }
  // Writes both sticks into the engine's input, under their names.
  void write(Input& input) const;
  // The sticks over the picture (raster pixels of a list `height` tall).
  void append(render::DrawList& list, Vec2 screen_size) const;

 private:
  struct Stick {
    int pointer = 0;
    bool held = false;
    JoystickState state;
  };
  InputNames names_;
  StickLayout layout_;
  bool visible_ = false;
  std::array<Stick, 2> sticks_{};
};

}  // namespace rf::window
