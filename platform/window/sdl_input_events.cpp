#include "sdl_input_events.h"

#include <SDL2/SDL.h>

#include "key_map.h"
#include "window_input.h"

namespace rf::window {
namespace {

MouseButton button_of(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MouseButton::left;
    case SDL_BUTTON_MIDDLE: return MouseButton::middle;
    case SDL_BUTTON_RIGHT: return MouseButton::right;
    default: return MouseButton::other;
  }
}

render::Point at(Sint32 x, Sint32 y) { return {static_cast<float>(x), static_cast<float>(y)}; }

}  // namespace

std::optional<InputEvent> input_event_from_sdl(const SDL_Event& e, const UiScale& scale) {
  using Kind = InputEvent::Kind;
  switch (e.type) {
    case SDL_QUIT: return InputEvent::of(Kind::quit);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) return InputEvent::of(Kind::pointer_leave);
      return std::nullopt;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const std::optional<KeyCode> k = key_from_sdl(e.key.keysym.sym);
      if (!k) return std::nullopt;
      return InputEvent::key_event(e.type == SDL_KEYDOWN, *k, e.key.repeat != 0);
    }
    case SDL_TEXTINPUT: return InputEvent::typed(e.text.text);
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      return InputEvent::mouse(Kind::pointer_move, at(e.motion.x, e.motion.y));
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      return InputEvent::mouse(e.type == SDL_MOUSEBUTTONDOWN ? Kind::pointer_down : Kind::pointer_up,
                               at(e.button.x, e.button.y), button_of(e.button.button));
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const Kind kind = e.type == SDL_FINGERDOWN ? Kind::pointer_down
                        : e.type == SDL_FINGERMOTION ? Kind::pointer_move
                                                     : Kind::pointer_up;
      return InputEvent::touch(kind, static_cast<int>(e.tfinger.fingerId & 0x7FFFFFFF),
                               {e.tfinger.x * static_cast<float>(scale.window_w),
                                e.tfinger.y * static_cast<float>(scale.window_h)});
    }
    default: return std::nullopt;
  }
}

void WindowInput::handle(const SDL_Event& e, Engine& engine, const UiScale& scale) {
  if (const std::optional<InputEvent> event = input_event_from_sdl(e, scale)) handle(*event, engine, scale);
}

}  // namespace rf::window
