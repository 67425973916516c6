#pragma once
// What a run shows itself on: the desktop window with its F3 overlay (app/window_front.cpp), the
// browser's canvas (app/web_front.cpp), or nothing. A headless run has no front; the game loop sees
// only this, so a build links only its own back end.
#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "app/app_options.h"
#include "app/frame_report.h"
#include "platform/engine/engine.h"

namespace rf::app {

struct GameRun;

class GameFront {
 public:
  virtual ~GameFront() = default;
  virtual bool has_touch() const = 0;
  // Once the engine is made: the front's own layers.
  virtual void attach(Engine& engine) = 0;
  // The front's section of the report (start-up and frame times, draw calls).
  virtual void add_report(FrameReport& report) = 0;
  virtual void before_step(Engine& engine) = 0;
  [[nodiscard]] virtual bool capture(Engine& engine, const std::string& file, std::string& error) = 0;
  // Frames at the display's rate until the front closes or the run ends. A front whose frames the
  // browser calls (web_front.cpp) never returns: when the run ends it calls run.finish() and exits.
  virtual void run(GameRun& run, volatile std::sig_atomic_t& stop) = 0;
};

// The window unless the run is headless or none opens (said on stderr); null means headless.
std::unique_ptr<GameFront> open_front(const AppOptions& o, const std::string& content_root,
                                      std::chrono::steady_clock::time_point started);

}  // namespace rf::app
