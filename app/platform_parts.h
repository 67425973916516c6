#pragma once
// What the build's platform puts round the game, chosen at link time like the front
// (game_front.h): the desktop's profile store and nothing more (app/desktop_parts.cpp), or the
// browser's profile kept in IndexedDB and its own parts (app/web_parts.cpp).
#include <filesystem>

#include "platform/engine/engine.h"
#include "platform/engine/profile_store.h"

namespace rf::app {

ProfileStore open_platform_profile(const std::filesystem::path& folder, SqlitePreferenceSettings settings);
// Once the engine is set up: what the platform adds beside the game.
void install_platform_parts(Engine& engine);

}  // namespace rf::app
