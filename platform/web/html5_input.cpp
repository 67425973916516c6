#include "html5_input.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/window/key_map.h"

namespace rf::web {
namespace {

using window::InputEvent;
using Kind = InputEvent::Kind;

Html5Input& self(void* user) { return *static_cast<Html5Input*>(user); }

// The canvas's top-left corner in client coordinates, for events on the window.
EM_JS(double, rf_canvas_left, (const char* selector), {
  const c = document.querySelector(UTF8ToString(selector));
  return c ? c.getBoundingClientRect().left : 0;
});
EM_JS(double, rf_canvas_top, (const char* selector), {
  const c = document.querySelector(UTF8ToString(selector));
  return c ? c.getBoundingClientRect().top : 0;
});
EM_JS(int, rf_has_touch, (), {
  return (navigator.maxTouchPoints || 0) > 0 || ('ontouchstart' in window) ? 1 : 0;
});

render::Point canvas_origin(const std::string& canvas) {
  return {static_cast<float>(rf_canvas_left(canvas.c_str())), static_cast<float>(rf_canvas_top(canvas.c_str()))};
}

void append_utf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Keys whose default would scroll the page or move the focus off the canvas.
bool kept_from_browser(KeyCode k) {
  switch (k) {
    case KeyCode::UpArrow: case KeyCode::DownArrow: case KeyCode::LeftArrow: case KeyCode::RightArrow:
    case KeyCode::Space: case KeyCode::Tab: case KeyCode::Backspace: case KeyCode::Return:
      return true;
    default: return false;
  }
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* user) {
  const std::optional<KeyCode> k = window::key_from_dom(e->key, e->code);
  if (!k) return EM_FALSE;
  const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
  self(user).queue(InputEvent::key_event(down, *k, down && e->repeat));
  // The browser's shortcuts (reload, copy, ...) stay the browser's.
  if (e->ctrlKey || e->metaKey || e->altKey || !kept_from_browser(*k)) return EM_FALSE;
  // Kept from the browser, Space types no keypress: its text is sent here.
  if (down && *k == KeyCode::Space) self(user).queue(InputEvent::typed(" "));
  return EM_TRUE;
}

EM_BOOL on_keypress(int, const EmscriptenKeyboardEvent* e, void* user) {
  if (e->ctrlKey || e->metaKey || e->charCode < 0x20 || e->charCode == 0x7F) return EM_FALSE;
  std::string text;
  append_utf8(text, e->charCode);
  if (!text.empty()) self(user).queue(InputEvent::typed(std::move(text)));
  return EM_FALSE;
}

window::MouseButton button_of(unsigned short b) {
  switch (b) {
    case 0: return window::MouseButton::left;
    case 1: return window::MouseButton::middle;
    case 2: return window::MouseButton::right;
    default: return window::MouseButton::other;
  }
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* user) {
  Html5Input& in = self(user);
  if (type == EMSCRIPTEN_EVENT_MOUSELEAVE) {
    in.queue(InputEvent::of(Kind::pointer_leave));
    return EM_FALSE;
  }
  // The press is on the canvas; moves and releases come from the window, off the canvas too.
  render::Point at{static_cast<float>(e->targetX), static_cast<float>(e->targetY)};
  if (type != EMSCRIPTEN_EVENT_MOUSEDOWN) {
    const render::Point origin = canvas_origin(in.canvas());
    at = {static_cast<float>(e->clientX) - origin.x, static_cast<float>(e->clientY) - origin.y};
  }
  const Kind kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? Kind::pointer_down
                    : type == EMSCRIPTEN_EVENT_MOUSEUP ? Kind::pointer_up
                                                       : Kind::pointer_move;
  in.queue(InputEvent::mouse(kind, at, button_of(e->button)));
  return EM_FALSE;
}

EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void* user) {
  const Kind kind = type == EMSCRIPTEN_EVENT_TOUCHSTART ? Kind::pointer_down
                    : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? Kind::pointer_move
                    : type == EMSCRIPTEN_EVENT_TOUCHEND  ? Kind::pointer_up
                                                         : Kind::pointer_cancel;
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    self(user).queue(InputEvent::touch(kind, static_cast<int>(t.identifier),
                                       {static_cast<float>(t.targetX), static_cast<float>(t.targetY)}));
  }
  return EM_TRUE;  // no scrolling, no zoom, no mouse copies
}

EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void* user) {
  self(user).queue(InputEvent::of(Kind::focus_lost));
  return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  if (e->hidden) self(user).queue(InputEvent::of(Kind::focus_lost));
  return EM_FALSE;
}

}  // namespace

Html5Input::Html5Input(std::string canvas, size_t capacity) : canvas_(std::move(canvas)), queue_(capacity) {}

Html5Input::~Html5Input() { detach(); }

bool Html5Input::attach(std::string& error) {
  const char* canvas = canvas_.c_str();
  const char* win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  void* me = this;
  if (emscripten_set_mousedown_callback(canvas, me, EM_TRUE, on_mouse) != EMSCRIPTEN_RESULT_SUCCESS) {
    error = "no canvas \"" + canvas_ + "\" on the page for input";
    return false;
  }
  attached_ = true;
  emscripten_set_mouseleave_callback(canvas, me, EM_TRUE, on_mouse);
  emscripten_set_mousemove_callback(win, me, EM_TRUE, on_mouse);
  emscripten_set_mouseup_callback(win, me, EM_TRUE, on_mouse);
  emscripten_set_touchstart_callback(canvas, me, EM_TRUE, on_touch);
  emscripten_set_touchmove_callback(canvas, me, EM_TRUE, on_touch);
  emscripten_set_touchend_callback(canvas, me, EM_TRUE, on_touch);
  emscripten_set_touchcancel_callback(canvas, me, EM_TRUE, on_touch);
  emscripten_set_keydown_callback(win, me, EM_TRUE, on_key);
  emscripten_set_keyup_callback(win, me, EM_TRUE, on_key);
  emscripten_set_keypress_callback(win, me, EM_TRUE, on_keypress);
  emscripten_set_blur_callback(win, me, EM_TRUE, on_blur);
  emscripten_set_visibilitychange_callback(me, EM_TRUE, on_visibility);
  return true;
}

void Html5Input::detach() {
  if (!attached_) return;
  attached_ = false;
  const char* canvas = canvas_.c_str();
  const char* win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_mousedown_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseleave_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousemove_callback(win, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseup_callback(win, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchstart_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_keydown_callback(win, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(win, nullptr, EM_TRUE, nullptr);
  emscripten_set_keypress_callback(win, nullptr, EM_TRUE, nullptr);
  emscripten_set_blur_callback(win, nullptr, EM_TRUE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
}

void Html5Input::pump(window::WindowInput& input, Engine& engine, const window::UiScale& scale) {
  if (queue_.size() == 0) return;
  // CSS pixels to the drawing buffer's: the canvas's shown size against the scale's window.
  double css_w = 0, css_h = 0;
  emscripten_get_element_css_size(canvas_.c_str(), &css_w, &css_h);
  const float sx = css_w > 0 ? static_cast<float>(scale.window_w / css_w) : 1.0f;
  const float sy = css_h > 0 ? static_cast<float>(scale.window_h / css_h) : 1.0f;
  for (InputEvent& e : queue_.take()) {
    e.position = {e.position.x * sx, e.position.y * sy};
    input.handle(e, engine, scale);
  }
  if (queue_.dropped() != dropped_said_) {
    std::fprintf(stderr, "ringfire: input: %zu events dropped while the frames stalled; everything held was let go\n",
                 queue_.dropped() - dropped_said_);
    dropped_said_ = queue_.dropped();
  }
}

bool Html5Input::has_touch() {
  return rf_has_touch() != 0;
}

}  // namespace rf::web
