#pragma once
// What the browser build puts beside the game once it is set up: the notice that the browser does
// not keep the profile, store pages in a new tab, and no online play until the relay speaks a
// protocol a page can use.
#include "platform/engine/engine.h"

namespace rf::web {

void install_browser_parts(Engine& engine);

}  // namespace rf::web
