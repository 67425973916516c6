/*
 * Adds a developer overlay to the window once built, and removes it in the destructor body, before
 * overlay_ frees it.
 */
#include "app/app_overlay.h"

namespace rf::app {

WindowOverlay::WindowOverlay(Engine& engine, window::WindowClient& client)
    : window_(client.window()), overlay_(std::make_unique<overlay::DevOverlay>(engine, client.window())) {
  window_.add_layer(overlay_.get());
}

WindowOverlay::~WindowOverlay() { window_.remove_layer(overlay_.get()); }

}  // namespace rf::app
