// The browser build has no window back end yet: every run is headless, and says so when a window
// was asked for.
#include <cstdio>

#include "app/game_front.h"

namespace rf::app {

std::unique_ptr<GameFront> open_front(const AppOptions& o, const std::string&, std::chrono::steady_clock::time_point) {
  if (!o.headless) std::fprintf(stderr, "ringfire: this build has no window yet: playing headless\n");
  return nullptr;
}

}  // namespace rf::app
