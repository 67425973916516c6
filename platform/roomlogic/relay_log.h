#pragma once
// One line per significant event (connections, rooms, kicks), written to a stream, normally stderr,
// in the servers' one log format (platform/cli/log_writer.h).
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/cli/log_writer.h"

namespace rf::relay {

class RelayLog {
 public:
  // `sink` null: silent. `verbose` false: no connection and room events (info()), the rest as usual.
  explicit RelayLog(std::FILE* sink = stderr, bool verbose = true) : RelayLog(sink, cli::LogLevel::info, verbose) {}
  RelayLog(std::FILE* sink, cli::LogLevel threshold, bool events = true)
      : writer_(sink, "ringfire-relay", threshold), events_(events) {}

  template <class... Parts>
  void error(const Parts&... parts) {
    write(cli::LogLevel::error, parts...);
  }
  template <class... Parts>
  void warn(const Parts&... parts) {
    write(cli::LogLevel::warn, parts...);
  }
  // The server's start, stop and changes of state, at info.
  template <class... Parts>
  void status(const Parts&... parts) {
    write(cli::LogLevel::info, parts...);
  }
  // A connection or room event, at info, unless events are off.
  template <class... Parts>
  void info(const Parts&... parts) {
    if (events_) write(cli::LogLevel::info, parts...);
  }
  template <class... Parts>
  void debug(const Parts&... parts) {
    write(cli::LogLevel::debug, parts...);
  }

 private:
  template <class... Parts>
  void write(cli::LogLevel level, const Parts&... parts) {
    if (!writer_.enabled(level)) return;
    std::string text;
    (append(text, parts), ...);
    writer_.write(level, text);
  }
  template <class T>
  static void append(std::string& text, const T& part) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) text += std::string_view(part);
    else if constexpr (std::is_same_v<T, char>) text += part;
    else text += std::to_string(part);
  }

  cli::LogWriter writer_;
  bool events_;
};

}  // namespace rf::relay
