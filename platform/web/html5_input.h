#pragma once
// The browser's input: DOM events on the canvas and the window (emscripten/html5.h) queued as
// input events (platform/window/input_event.h) and handed to the window's input once per frame.
//   keys        keydown/keyup on the window by the engine's names (key_map.h); typed text from
//               keypress. Keys that would scroll or leave the page (arrows, Space, Tab, Backspace,
//               Return) are kept from the browser; the browser's own shortcuts are not.
//   mouse       a press on the canvas, moves and releases anywhere on the window (a release off the
//               canvas still ends a drag); leaving the canvas clears the hover
//   touch       every finger on the canvas by its own id, kept from the browser so that the page
//               does not scroll, zoom or send mouse copies; a cancelled finger lets go unclicked
//   blur        the window losing the focus (or the tab hidden) lets go of everything held
// Positions are CSS pixels from the canvas's top-left corner (the window's points); pump() scales
// them to the drawing buffer's pixels that UiScale counts, whatever the device pixel ratio.
#include <cstddef>
#include <string>

#include "platform/window/input_queue.h"
#include "platform/window/ui_scale.h"
#include "platform/window/window_input.h"

namespace rf {
class Engine;
}

namespace rf::web {

class Html5Input {
 public:
  // `canvas`: the canvas's CSS selector.
  explicit Html5Input(std::string canvas = "#canvas", size_t capacity = 256);
  ~Html5Input();
  Html5Input(const Html5Input&) = delete;
  Html5Input& operator=(const Html5Input&) = delete;

  // Registers the callbacks; false with `error` when the page has no such canvas.
  [[nodiscard]] bool attach(std::string& error);
  // Once per frame, before the engine's steps: the queued events, oldest first.
  void pump(window::WindowInput& input, Engine& engine, const window::UiScale& scale);
  // Whether the browser reports a touch screen (the game then plays as on a phone).
  static bool has_touch();

  // For the callbacks.
  void queue(window::InputEvent event) { queue_.push(std::move(event)); }
  const std::string& canvas() const { return canvas_; }
  size_t dropped() const { return queue_.dropped(); }

 private:
  void detach();

  std::string canvas_;
  window::InputQueue queue_;
  bool attached_ = false;
  size_t dropped_said_ = 0;
};

}  // namespace rf::web
