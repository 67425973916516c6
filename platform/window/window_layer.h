#pragma once
// An extension of the window loop (a developer overlay, audio that follows window events): layers
// are registered on the Window and called on the main thread, with the GL context current.
union SDL_Event;

namespace rf::window {

struct WindowFrame {
  int width = 0, height = 0;  // drawable pixels
  float ui_scale = 1;         // window pixels per 1280×720 reference pixel
  double seconds = 0;         // wall time since the previous frame
};

class WindowLayer {
 public:
  virtual ~WindowLayer() = default;
  // Every event, before the game's input sees it, newest layer first. true: the layer took it and
  // neither older layers nor the game see it (a text box of the overlay that has focus).
  virtual bool on_event(const SDL_Event&) { return false; }
  // Once per window frame after the events, before the game's steps (start a UI frame here).
  virtual void begin_frame(const WindowFrame&) {}
  // After the game's picture is drawn, before the screenshot and the swap, oldest layer first.
  virtual void draw(const WindowFrame&) {}
};

}  // namespace rf::window
