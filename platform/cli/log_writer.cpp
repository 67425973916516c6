#include "log_writer.h"

#include <array>
#include <ctime>

namespace rf::cli {
namespace {

constexpr std::array<std::string_view, 4> kNames = {"error", "warn", "info", "debug"};

void append_escaped(std::string& out, std::string_view text) {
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

}  // namespace

std::string_view log_level_name(LogLevel level) { return kNames[static_cast<size_t>(level)]; }

std::optional<LogLevel> parse_log_level(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<LogLevel>(i);
  return std::nullopt;
}

std::string log_line(std::chrono::system_clock::time_point when, std::string_view program, LogLevel level,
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
  append_escaped(out, text);
  out += '\n';
  return out;
}

LogWriter::LogWriter(std::FILE* sink, std::string program, LogLevel threshold)
    : sink_(sink), program_(std::move(program)), threshold_(threshold) {}

void LogWriter::write(LogLevel level, std::string_view text) const {
  if (!enabled(level)) return;
  const std::string line = log_line(std::chrono::system_clock::now(), program_, level, text);
  std::fwrite(line.data(), 1, line.size(), sink_);
  std::fflush(sink_);
}

}  // namespace rf::cli
