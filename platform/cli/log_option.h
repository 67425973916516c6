#pragma once
// --log-level, the same on every server.
#include <CLI/CLI.hpp>
#include <string>

#include "platform/cli/log_writer.h"

namespace rf::cli {

inline CLI::Option* add_log_level_option(CLI::App& app, LogLevel& level) {
  return app
      .add_option_function<std::string>(
          "--log-level", [&level](const std::string& name) { level = *parse_log_level(name); },
          "least severe entries written to standard error: error, warn, info or debug (default: " +
              std::string(log_level_name(level)) + ")")
      ->check(CLI::IsMember({"error", "warn", "info", "debug"}))
      ->type_name("LEVEL");
}

}  // namespace rf::cli
