#pragma once
// The debug log. The game may switch it off as a whole; the last lines stay readable for tests.
#include <deque>
#include <string>
#include <string_view>

namespace rf {

enum class LogLevel { info, warning, error };

class DebugLog {
 public:
  void info(std::string_view line) { write(LogLevel::info, line); }
  void warning(std::string_view line) { write(LogLevel::warning, line); }
  void error(std::string_view line) { write(LogLevel::error, line); }
  void write(LogLevel level, std::string_view line);

  bool enabled() const { return enabled_; }
  void set_enabled(bool on) { enabled_ = on; }
  // Whether lines also go to standard error.
  void set_echo(bool on) { echo_ = on; }

  const std::deque<std::string>& recent() const { return recent_; }
  bool contains(std::string_view text) const;
  void clear() { recent_.clear(); }

 private:
  static constexpr size_t kKeep = 2000;
  bool enabled_ = true;
  bool echo_ = false;
  std::deque<std::string> recent_;
};

}  // namespace rf
