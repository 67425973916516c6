#pragma once
// The F3 developer overlay as a layer of the game's window, placed clear of the match's score panel
// and scoreboard; it leaves the window when this goes.
#include <memory>

#include "platform/overlay/dev_overlay.h"
#include "platform/window/window_client.h"

namespace rf::app {

class WindowOverlay {
 public:
  WindowOverlay(Engine& engine, window::WindowClient& client);
  ~WindowOverlay();
  WindowOverlay(const WindowOverlay&) = delete;
  WindowOverlay& operator=(const WindowOverlay&) = delete;
  overlay::DevOverlay& overlay() { return *overlay_; }

 private:
  window::Window& window_;
  std::unique_ptr<overlay::DevOverlay> overlay_;
};

}  // namespace rf::app
