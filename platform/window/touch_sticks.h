#pragma once
// The two on-screen joysticks, "Move" at the lower left and "Atk" at the lower right of the
// screen, driven by touch or the mouse. They exist while the scene object tagged
// "UIControlPlayer" is active: the avatar hides that group on desktops, so they show only when the
// game runs as on a touch device (--touch). Positions are in the game's screen points (reference
// pixels, origin bottom-left).
#include <array>
#include <string>

#include "platform/engine/geometry.h"
#include "platform/engine/input.h"
#include "platform/render/draw_list.h"

namespace rf {
class Engine;
}

namespace rf::window {

// Centres in screen points: "Move" from the bottom-left corner, "Atk" from the bottom-right, placed
// clear of the HUD's roster row (bottom left) and its button column (right edge).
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

  explicit TouchSticks(StickLayout layout = {}) : layout_(layout) {}
  const StickLayout& layout() const { return layout_; }

  // Whether the group is shown in this scene; the sticks let go when it is hidden.
  bool refresh(const Engine& engine);
  void show(bool visible);
  bool visible() const { return visible_; }
  Vec2 centre(int stick, Vec2 screen_size) const;

  // true when the press took a stick (the game and the UI do not see it then).
  bool press(int pointer, Vec2 point, Vec2 screen_size);
  bool move(int pointer, Vec2 point, Vec2 screen_size);
  bool release(int pointer);
  // Writes both sticks into the engine's input.
  void write(Input& input) const;
  // The sticks over the picture (raster pixels of a list `height` tall).
  void append(render::DrawList& list, Vec2 screen_size) const;

  static constexpr std::array<const char*, 2> kNames{"Move", "Atk"};

 private:
  struct Stick {
    int pointer = 0;
    bool held = false;
    JoystickState state;
  };
  StickLayout layout_;
  bool visible_ = false;
  std::array<Stick, 2> sticks_{};
};

}  // namespace rf::window
