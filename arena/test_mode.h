#pragma once
// Test mode, the developer's game: every catalogue hero on the roster, 99999 box points and the
// avatar at the origin. It is a developer tool, so it takes all three of:
//   - a run started with --dev (the `DevRun` marker in the engine's singletons);
//   - the stored preference "test" = 1 (the lobby's Test action, shown only in such a run);
//   - the room service's offline mode: an online room never meets a test-mode player, whatever a
//     profile left behind says.
#include "platform/engine/engine.h"

namespace rf {

// Put in the engine's singletons by the set-up of a --dev run.
struct DevRun {};

bool dev_run(const Engine& engine);
// Whether a game started now runs in test mode.
bool test_mode(Engine& engine);

}  // namespace rf
