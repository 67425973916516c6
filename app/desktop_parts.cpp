#include "app/platform_parts.h"

namespace rf::app {

ProfileStore open_platform_profile(const std::filesystem::path& folder, SqlitePreferenceSettings settings) {
  return open_profile_store(folder, std::move(settings));
}

void install_platform_parts(Engine&) {}

}  // namespace rf::app
