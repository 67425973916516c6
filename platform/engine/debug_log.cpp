/*
 * Gives each line its level prefix, may echo it to standard error, and keeps a bounded tail for
 * contains() to search.
 */
#include "debug_log.h"

#include <cstdio>

namespace rf {

void DebugLog::write(LogLevel level, std::string_view line) {
  if (!enabled_) return;
  const char* prefix = level == LogLevel::error ? "error: " : level == LogLevel::warning ? "warning: " : "";
  std::string full = std::string(prefix) + std::string(line);
  if (echo_) std::fprintf(stderr, "%s\n", full.c_str());
  recent_.push_back(std::move(full));
  // Trimming after each push keeps at most kKeep lines, the newest ones.
  if (recent_.size() > kKeep) recent_.pop_front();
}

bool DebugLog::contains(std::string_view text) const {
  for (const auto& l : recent_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace rf
