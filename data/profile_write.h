#pragma once
// The game's writes to the player's profile. A write that fails costs only itself: the store has
// said why, these say what the player loses by it, and play goes on with what the profile holds.
#include <string_view>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/preference_store.h"

namespace rf {

// Keys that change together, in one step: every entry is stored or none is. False (logged as
// "WHAT not saved in the profile") when none was; the caller then keeps its state as the profile has it.
[[nodiscard]] bool save_together(Engine& engine, const std::vector<PrefEntry>& entries, std::string_view what);

// For a write whose loss asks nothing more of the caller than a line in the log.
void save_or_log(Engine& engine, const std::vector<PrefEntry>& entries, std::string_view what);

}  // namespace rf
