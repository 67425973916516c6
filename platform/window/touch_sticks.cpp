#include "touch_sticks.h"

#include <cmath>

#include "platform/engine/engine.h"

namespace rf::window {

JoystickState stick_state(Vec2 centre, float radius, Vec2 point) {
  JoystickState s;
  s.touched = true;
  // Written as a negation so that a NaN radius also returns here, before the division.
  if (!(radius > 0)) return s;
  float x = (point.x - centre.x) / radius, y = (point.y - centre.y) / radius;
  if (!std::isfinite(x) || !std::isfinite(y)) return s;
  const float d = std::sqrt(x * x + y * y);
  // Only the length is cut, the direction stays: (3, 4) has d = 5 and becomes (0.6, 0.8).
  if (d > 1) {
    x /= d;
    y /= d;
  }
  s.horizontal = x;
  s.vertical = y;
  s.distance = std::min(d, 1.0f);
  return s;
}

bool TouchSticks::refresh(const Engine& engine) {
  show(!names_.sticks_tag.empty() && !engine.find_with_tag(names_.sticks_tag).empty());
  return visible_;
}

void TouchSticks::show(bool visible) {
  visible_ = visible;
  if (!visible_) sticks_ = {};
}

// The second stick is measured from the right edge: on a screen 1280 wide its default centre is x
// = 970.
Vec2 TouchSticks::centre(int stick, Vec2 screen) const {
  return stick == 0 ? layout_.move : Vec2{screen.x - layout_.atk.x, layout_.atk.y};
}

bool TouchSticks::press(int pointer, Vec2 p, Vec2 screen) {
  if (!visible_) return false;
  for (int i = 0; i < 2; ++i) {
    Stick& s = sticks_[i];
    const Vec2 c = centre(i, screen);
    const float dx = p.x - c.x, dy = p.y - c.y;
    // Comparing squared lengths avoids a root. The default reach is 120, so a press 110 away takes
    // the stick at full deflection.
    if (s.held || dx * dx + dy * dy > (layout_.radius * layout_.grab) * (layout_.radius * layout_.grab)) continue;
    s.held = true;
    s.pointer = pointer;
    s.state = stick_state(c, layout_.radius, p);
    return true;
  }
  return false;
}

bool TouchSticks::move(int pointer, Vec2 p, Vec2 screen) {
  for (int i = 0; i < 2; ++i)
    if (sticks_[i].held && sticks_[i].pointer == pointer) {
      // No distance test here: a held stick follows its pointer however far it strays.
      sticks_[i].state = stick_state(centre(i, screen), layout_.radius, p);
      return true;
    }
  return false;
}

bool TouchSticks::release(int pointer) {
  for (Stick& s : sticks_)
    if (s.held && s.pointer == pointer) {
      s = {};
      return true;
    }
  return false;
}

void TouchSticks::write(Input& input) const {
  for (int i = 0; i < 2; ++i)
    if (!names_.sticks[i].empty()) input.set_joystick(names_.sticks[i], sticks_[i].held ? sticks_[i].state : JoystickState{});
}

void TouchSticks::append(render::DrawList& list, Vec2 screen) const {
  if (!visible_) return;
  const float h = static_cast<float>(list.height);
  for (int i = 0; i < 2; ++i) {
    const Vec2 c = centre(i, screen);
    render::Quad base;
    base.centre = {c.x, h - c.y};
    base.half_w = base.half_h = layout_.radius;
    list.commands.emplace_back(render::SpriteCommand{base, "circle", {255, 255, 255, 22}, 1});
    list.commands.emplace_back(render::SpriteCommand{base, "ring", {255, 255, 255, 70}, 1});
    const JoystickState& s = sticks_[i].state;
    render::Quad knob = base;
    // The list's y runs down and the stick's y runs up, hence the flip.
    knob.centre = {c.x + s.horizontal * layout_.radius, h - (c.y + s.vertical * layout_.radius)};
    knob.half_w = knob.half_h = layout_.knob;
    list.commands.emplace_back(render::SpriteCommand{knob, "circle", {255, 255, 255, sticks_[i].held ? uint8_t(170) : uint8_t(100)}, 1});
  }
}

}  // namespace rf::window
