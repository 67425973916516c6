#include "content_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace rf {
namespace fs = std::filesystem;

std::string installed_content_relative() { return RINGFIRE_CONTENT_FROM_BIN; }

ContentDir choose_content_dir(const ContentLookup& lookup) {
  if (!lookup.option.empty()) return {lookup.option, "--content", {}};
  ContentDir chosen;
  std::error_code ec;
  if (!lookup.executable.empty()) {
    const fs::path installed = (fs::path(lookup.executable).parent_path() / installed_content_relative()).lexically_normal();
    if (fs::is_directory(installed, ec)) return {installed.string(), "the install", {}};
    chosen.tried.push_back(installed.string());
  }
  if (!lookup.variable.empty()) return {lookup.variable, "RINGFIRE_CONTENT", chosen.tried};
  chosen.path = lookup.built_in;
  chosen.from = "the build";
  return chosen;
}

ContentDir find_content_dir(const std::string& option) {
  ContentLookup lookup;
  lookup.option = option;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) lookup.executable = exe.string();
  if (const char* v = std::getenv("RINGFIRE_CONTENT"); v && *v) lookup.variable = v;
  lookup.built_in = RINGFIRE_SOURCE_CONTENT;
  return choose_content_dir(lookup);
}

}  // namespace rf
