#pragma once
// The desktop's SDL events as back-end-neutral input events (input_event.h). Fingers come in
// SDL's 0..1 coordinates and leave in window pixels of `scale`; SDL's mouse copies of touches
// are dropped (the fingers arrive on their own). Events the input does not use give nothing.
#include <optional>

#include "input_event.h"
#include "ui_scale.h"

union SDL_Event;

namespace rf::window {

std::optional<InputEvent> input_event_from_sdl(const SDL_Event& event, const UiScale& scale);

}  // namespace rf::window
