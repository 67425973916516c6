#include "app/app_overlay.h"

namespace rf::app {

WindowOverlay::WindowOverlay(Engine& engine, window::WindowClient& client)
    : window_(client.window()), overlay_(std::make_unique<overlay::DevOverlay>(engine, client.window())) {
  // The top-left corner holds the match's score panel and the minimap, the right side the clock
  // and the scoreboard: the overlay goes top centre, under the exit button.
  overlay_->set_placement({.pivot_x = 0.5f, .pivot_y = 0, .offset_x = 0, .offset_y = 56});
  window_.add_layer(overlay_.get());
}

WindowOverlay::~WindowOverlay() { window_.remove_layer(overlay_.get()); }

}  // namespace rf::app
