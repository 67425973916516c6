#pragma once
// The developer overlay: a small Dear ImGui window over the game, shown and hidden with F3. It
// draws what OverlayStats gathered (frame times, objects, room and connection, sound); it takes
// no input besides F3, so the game under it plays on. Hidden, it costs nothing per frame.
#include <memory>

#include "overlay_data.h"

union SDL_Event;
struct SDL_Window;

namespace rf::overlay {

class DevOverlay {
 public:
  // The window and its current OpenGL context (3.3 core or later).
  DevOverlay(SDL_Window* window, void* gl_context);
  ~DevOverlay();
  DevOverlay(const DevOverlay&) = delete;
  DevOverlay& operator=(const DevOverlay&) = delete;

  // True when the event was the overlay's own (F3 pressed): the caller need not pass it on.
  bool handle_event(const SDL_Event& event);
  bool visible() const { return visible_; }
  void set_visible(bool on) { visible_ = on; }
  // Draws over what the frame has drawn; call before the buffer swap.
  void draw(const OverlayData& data);

 private:
  SDL_Window* window_;
  bool visible_ = false;
};

}  // namespace rf::overlay
