#pragma once
// --version on every executable: "PROGRAM VERSION" on standard output, exit 0. The version is the
// build's one version (cmake/version.h.in).
#include <CLI/CLI.hpp>
#include <string>

#include "ringfire/version.h"

namespace rf::cli {

inline std::string version_line(const std::string& program) { return program + " " + RINGFIRE_VERSION; }

// Adds --version to `app`; parsing it throws CLI::CallForVersion carrying version_line(app's name).
inline void add_version_flag(CLI::App& app) {
  app.set_version_flag("--version", version_line(app.get_name()), "print the version and exit");
}

}  // namespace rf::cli
