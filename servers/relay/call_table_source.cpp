#include "call_table_source.h"

#include <cstdlib>
#include <filesystem>

namespace rf::relay {

std::string default_call_table_path() {
  const char* env = std::getenv("RINGFIRE_CONTENT");
  const std::string content = env && *env ? env : RINGFIRE_SOURCE_CONTENT;
  return (std::filesystem::path(content) / "net" / "calls.json").string();
}

}  // namespace rf::relay
