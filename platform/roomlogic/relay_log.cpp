/*
 * Builds the finished log line from a UTC time to the millisecond, the level and the text, and
 * writes it to sink_ unchecked, because write() has already returned when the sink is null.
 */
#include "relay_log.h"

#include <chrono>
#include <ctime>

namespace rf::relay {

void RelayLog::emit(std::string_view level, const std::string& text) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::fprintf(sink_, "%s.%03dZ relay %.*s: %s\n", stamp, static_cast<int>(ms), static_cast<int>(level.size()),
               level.data(), text.c_str());
}

}  // namespace rf::relay
