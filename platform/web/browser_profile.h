#pragma once
// The player's profile in the browser: the same SQLite store as on the desktop, in the page's
// folder that platform/web/profile_store.js keeps in IndexedDB. The store runs on a rollback
// journal there (one small file between writes, copied whole), and every write it took asks the
// page to copy the folder out; the page coalesces the writes of a moment into one copy. A write is
// in IndexedDB a moment after it returns, not when it returns as on the desktop: a tab closed in
// that moment still copies on its way out (pagehide), as far as the browser lets it.
#include <filesystem>
#include <string>

#include "platform/engine/profile_store.h"

namespace rf::web {

ProfileStore open_browser_profile(const std::filesystem::path& folder, SqlitePreferenceSettings settings);

}  // namespace rf::web
