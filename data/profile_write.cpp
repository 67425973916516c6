#include "data/profile_write.h"

#include <string>

namespace rf {

bool save_together(Engine& engine, const std::vector<PrefEntry>& entries, std::string_view what) {
  if (engine.prefs().set_all(entries)) return true;
  engine.log().info(std::string(what) + " not saved in the profile");
  return false;
}

void save_or_log(Engine& engine, const std::vector<PrefEntry>& entries, std::string_view what) {
  // The loss is logged inside; nothing else depends on it.
  (void)save_together(engine, entries, what);
}

}  // namespace rf
