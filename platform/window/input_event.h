#pragma once
// One input event as the window's input sees it, whatever back end produced it: the desktop's SDL
// events (sdl_input_events.h) and the browser's DOM events (platform/web/html5_input.h) both become
// these, and WindowInput::handle works the game and the UI from them alone.
//   key_down, key_up   a key by the engine's name (key_map.h); `repeat` for the keyboard's own repeats
//   text               typed text, UTF-8, for the field being edited
//   pointer_*          the mouse (pointer 0) or a finger (its own id), at `position` in window pixels
//                      as UiScale counts them (origin top-left, y down); `button` for the mouse
//   pointer_cancel     the finger was taken away by the system: let go without clicking
//   pointer_leave      the mouse left the window: nothing is under it
//   focus_lost         the window lost the keyboard and the pointers: everything held lets go
//   quit               the window's close button (or the page going away)
#include <cstdint>
#include <string>
#include <utility>

#include "platform/engine/key_code.h"
#include "platform/render/draw_list.h"

namespace rf::window {

enum class PointerKind : uint8_t { mouse, touch };
enum class MouseButton : uint8_t { none, left, middle, right, other };

struct InputEvent {
  enum class Kind : uint8_t {
    key_down, key_up, text,
    pointer_down, pointer_move, pointer_up, pointer_cancel, pointer_leave,
    focus_lost, quit,
  };
  Kind kind = Kind::quit;
  KeyCode key = KeyCode::None;
  bool repeat = false;
  std::string text;
  PointerKind pointer_kind = PointerKind::mouse;
  int pointer = 0;  // 0 for the mouse; a finger's id, unique while it is down
  render::Point position{};
  MouseButton button = MouseButton::none;

  static InputEvent key_event(bool down, KeyCode k, bool repeat = false) {
    InputEvent e;
    e.kind = down ? Kind::key_down : Kind::key_up;
    e.key = k;
    e.repeat = repeat;
    return e;
  }
  static InputEvent typed(std::string utf8) {
    InputEvent e;
    e.kind = Kind::text;
    e.text = std::move(utf8);
    return e;
  }
  static InputEvent mouse(Kind kind, render::Point at, MouseButton b = MouseButton::left) {
    InputEvent e;
    e.kind = kind;
    e.position = at;
    e.button = kind == Kind::pointer_move ? MouseButton::none : b;
    return e;
  }
  static InputEvent touch(Kind kind, int finger, render::Point at) {
    InputEvent e;
    e.kind = kind;
    e.pointer_kind = PointerKind::touch;
    e.pointer = finger;
    e.position = at;
    return e;
  }
  static InputEvent of(Kind kind) {
    InputEvent e;
    e.kind = kind;
    return e;
  }
  bool is_pointer() const { return kind >= Kind::pointer_down && kind <= Kind::pointer_leave; }
};

}  // namespace rf::window
