#pragma once
// The servers' one log format: one line per entry on a stream (stderr, which journald collects),
// "<RFC 3339 UTC time> <program> <level>: <text>". Control characters in the text are written as
// \xNN, so an entry is always exactly one line whatever text it carries.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace rf::cli {

enum class LogLevel { error, warn, info, debug };

std::string_view log_level_name(LogLevel level);
// "error", "warn", "info" or "debug"; nothing for anything else.
std::optional<LogLevel> parse_log_level(std::string_view name);

// One entry as written, newline included.
std::string log_line(std::chrono::system_clock::time_point when, std::string_view program, LogLevel level,
                     std::string_view text);

class LogWriter {
 public:
  // `sink` null: silent. Entries above `threshold` (less severe) are dropped.
  LogWriter(std::FILE* sink, std::string program, LogLevel threshold);

  bool enabled(LogLevel level) const { return sink_ && level <= threshold_; }
  // One write per entry, so lines from several threads never interleave.
  void write(LogLevel level, std::string_view text) const;

 private:
  std::FILE* sink_;
  std::string program_;
  LogLevel threshold_;
};

}  // namespace rf::cli
