#pragma once
// One line per significant event (connections, rooms, kicks), written to a stream, normally stderr.
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace rf::relay {

class RelayLog {
 public:
  // `sink` null: silent. `verbose` false: only warnings and the start/stop lines.
  explicit RelayLog(std::FILE* sink = stderr, bool verbose = true) : sink_(sink), verbose_(verbose) {}

  template <class... Parts>
  void info(const Parts&... parts) {
    if (verbose_) write("info", parts...);
  }
  template <class... Parts>
  void warn(const Parts&... parts) {
    write("warn", parts...);
  }

 private:
  template <class... Parts>
  void write(std::string_view level, const Parts&... parts) {
    if (!sink_) return;
    std::string text;
    (append(text, parts), ...);
    emit(level, text);
  }
  template <class T>
  static void append(std::string& text, const T& part) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) text += std::string_view(part);
    else if constexpr (std::is_same_v<T, char>) text += part;
    else text += std::to_string(part);
  }
  void emit(std::string_view level, const std::string& text);

  std::FILE* sink_;
  bool verbose_;
};

}  // namespace rf::relay
