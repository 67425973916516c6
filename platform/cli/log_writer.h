#pragma once
// The servers' one log format: one line per entry on a stream (stderr, which journald collects),
// "<RFC 3339 UTC time> <program> <level>: <text>". Control characters in the text are written as
// \xNN, so an entry is always exactly one line whatever text it carries. Header-only, so that the
// shared room logic (which links nothing) logs in the same format.
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace rf::cli {

enum class LogLevel { error, warn, info, debug };

inline std::string_view log_level_name(LogLevel level);
// "error", "warn", "info" or "debug"; nothing for anything else.
inline std::optional<LogLevel> parse_log_level(std::string_view name);

// One entry as written, newline included.
inline std::string log_line(std::chrono::system_clock::time_point when, std::string_view program, LogLevel level,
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

// Implementation.

namespace log_detail {

inline constexpr std::array<std::string_view, 4> kNames = {"error", "warn", "info", "debug"};

inline void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
}

}  // namespace log_detail

inline std::string_view log_level_name(LogLevel level) { return log_detail::kNames[static_cast<size_t>(level)]; }

inline std::optional<LogLevel> parse_log_level(std::string_view name) {
  for (size_t i = 0; i < log_detail::kNames.size(); ++i)
    if (log_detail::kNames[i] == name) return static_cast<LogLevel>(i);
  return std::nullopt;
}

inline std::string log_line(std::chrono::system_clock::time_point when, std::string_view program, LogLevel level,
                            std::string_view text) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(since_epoch / 1000);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char stamp[40];
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ", static_cast<int>(since_epoch % 1000));
  std::string out;
  out.reserve(64 + text.size());
  out.append(stamp).append(" ").append(program).append(" ").append(log_level_name(level)).append(": ");
  log_detail::append_escaped(out, text);
  out += '\n';
  return out;
}

inline LogWriter::LogWriter(std::FILE* sink, std::string program, LogLevel threshold)
    : sink_(sink), program_(std::move(program)), threshold_(threshold) {}

inline void LogWriter::write(LogLevel level, std::string_view text) const {
  if (!enabled(level)) return;
  const std::string line = log_line(std::chrono::system_clock::now(), program_, level, text);
  std::fwrite(line.data(), 1, line.size(), sink_);
  std::fflush(sink_);
}

}  // namespace rf::cli
