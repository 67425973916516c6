#pragma once
// Input events (input_event.h, from any back end) to the engine's input and the UI controls:
//   - keys by their engine names (held and pressed), the game's two axes from WASD and the arrows,
//     the mouse position in screen points, the game's fire button on the left button (the names
//     are the game's, input_names.h);
//   - the button under the mouse is marked hovered; a press on a button marks it pressed and a
//     release over the same button clicks it (released elsewhere, nothing happens);
//   - a left press (or a tap) on another UI control works it at once: sliders follow the pointer
//     while held, drop-down lists open their options (a press on one picks it; a press anywhere
//     else, or Escape, closes the list and does nothing more), input fields take the keyboard and
//     are marked focused (typed text, Backspace, Return or a click elsewhere ends the edit and
//     submits);
//   - the on-screen sticks take presses on them (touch_sticks.h).
// A press that lands on a control or a stick never fires. Escape (with no field being edited) and
// the window's close button ask to quit; while the game guards quitting (quit_request.h), Escape is
// an ordinary key and the game asks. Losing the focus lets go of every key, button and stick.
#include <functional>

#include "platform/engine/object_store.h"
#include "platform/render/render_settings.h"
#include "input_event.h"
#include "input_names.h"
#include "touch_sticks.h"
#include "ui_scale.h"

union SDL_Event;

namespace rf {
class Engine;
class SceneObject;
}  // namespace rf

namespace rf::window {

class WindowInput {
 public:
  WindowInput(const render::RenderSettings& settings, InputNames names)
      : settings_(settings), names_(names), sticks_(std::move(names)) {}

  void handle(const InputEvent& event, Engine& engine, const UiScale& scale);
  // The desktop's events, through the SDL converter (defined in sdl_input_events.cpp).
  void handle(const SDL_Event& event, Engine& engine, const UiScale& scale);
  // Told true when a field takes the keyboard and false when the edit ends (the desktop turns
  // SDL's text input on and off with it).
  void on_text_input(std::function<void(bool)> switch_text) { text_input_ = std::move(switch_text); }
  // Before each engine step: axes from held keys, the sticks, a held slider.
  void before_step(Engine& engine);
  bool quit_requested() const { return quit_; }
  TouchSticks& sticks() { return sticks_; }
  bool editing() const { return editing_.get() != nullptr; }

 private:
  void key(const InputEvent& e, Engine& engine, bool down);
  void release_everything(Engine& engine);
  void press(Engine& engine, int pointer, Vec2 screen, const UiScale& scale);
  void drag(Engine& engine, int pointer, Vec2 screen, const UiScale& scale);
  void release(Engine& engine, int pointer, Vec2 screen, bool click = true);
  void hover(Engine& engine, Vec2 screen);
  void clear_hover();
  SceneObject* control_at(Engine& engine, Vec2 screen, render::Box* box = nullptr) const;
  bool work_control(Engine& engine, SceneObject& control, const render::Box& box, render::Point raster);
  void slide(SceneObject& slider, render::Point raster);
  // Closes every open drop-down list; false when none was open.
  bool close_open_lists(Engine& engine);
  void end_edit(bool submit);

  const render::RenderSettings& settings_;
  InputNames names_;
  TouchSticks sticks_;
  ObjectRef editing_;
  ObjectRef sliding_;
  ObjectRef hovered_;   // the button marked hovered
  ObjectRef pressing_;  // the button a press began on, clicked if released over it
  int pressing_pointer_ = 0;
  render::Box sliding_box_{};
  int sliding_pointer_ = 0;
  bool firing_ = false;  // the left button went down over the game, not over a control
  bool quit_ = false;
  std::function<void(bool)> text_input_;
};

}  // namespace rf::window
