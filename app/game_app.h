#pragma once
// Runs the game with parsed options: opens the profile, builds the engine, loops frames,
// writes the report. Returns the process exit code.
#include "app_options.h"

namespace rf::app {

int run_game(const AppOptions& options);

}  // namespace rf::app
