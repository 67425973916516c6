#include "app/platform_parts.h"
#include "platform/web/browser_parts.h"
#include "platform/web/browser_profile.h"

namespace rf::app {

ProfileStore open_platform_profile(const std::filesystem::path& folder, SqlitePreferenceSettings settings) {
  return web::open_browser_profile(folder, std::move(settings));
}

void install_platform_parts(Engine& engine) { web::install_browser_parts(engine); }

}  // namespace rf::app
