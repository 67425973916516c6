#pragma once
// Opens the player's profile for one run of the game, whatever state it is in.
//
// A damaged store file is moved aside (never wiped) and a fresh one started. When the profile
// cannot be written at all (read-only folder or file, full disk, another program holding it), the
// game still starts: the values that could be read are served from memory for this run and nothing
// is saved. `notices` says plainly what happened, for the start-up output.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "preference_store.h"
#include "sqlite_preference_store.h"

namespace rf {

struct ProfileStore {
  std::unique_ptr<PreferenceStore> store;  // never null
  bool saving = false;                     // false: this run's changes are kept in memory only
  StoreFailure failure = StoreFailure::none;  // why the profile is not saved (or was started afresh)
  std::vector<std::string> notices;
};

ProfileStore open_profile_store(const std::filesystem::path& folder, SqlitePreferenceSettings settings = {});

}  // namespace rf
