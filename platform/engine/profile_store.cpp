/*
 * Opens the saved profile and falls back in steps until there is a store to play with. A damaged
 * file that was moved aside leads to a second open for a fresh profile. If no store can be opened,
 * run_from_memory supplies an in-memory one, filled from the file when reading it is allowed.
 * Notices gather along the way in the order things happened.
 */
#include "profile_store.h"

#include <utility>

#include "memory_preference_store.h"

namespace rf {
namespace {

// Serves what the file still holds, without writing to it.
void run_from_memory(const std::filesystem::path& folder, const SqlitePreferenceSettings& settings,
                     bool may_read, ProfileStore& out) {
  auto memory = std::make_unique<MemoryPreferenceStore>();
  if (may_read) {
    SqliteReadResult read = SqlitePreferenceStore::read_only(folder, settings);
    if (read.ok)
      *memory = std::move(read.values);
    else
      out.notices.push_back(read.error);
  }
  // Must come before the move below, since the wording depends on how many values were loaded.
  out.notices.push_back(std::string(memory->size() ? "playing with the saved profile" : "playing with an empty profile") +
                        " without saving: nothing from this run will be kept");
  out.store = std::move(memory);
  out.saving = false;
}

}  // namespace

ProfileStore open_profile_store(const std::filesystem::path& folder, SqlitePreferenceSettings settings) {
  ProfileStore out;
  SqliteOpenResult opened = SqlitePreferenceStore::open(folder, settings);
  if (!opened.store && opened.failure == StoreFailure::damaged) {
    out.failure = StoreFailure::damaged;
    out.notices.push_back(opened.error);
    // Not moved (a folder we may not write): leave it for the player and do not read damage.
    if (opened.moved_aside.empty()) {
      run_from_memory(folder, settings, false, out);
      return out;
    }
    out.notices.push_back("starting a fresh profile");
    // If this succeeds, out.failure still says damaged although saving is true, which tells the
    // caller that the profile was started afresh.
    opened = SqlitePreferenceStore::open(folder, settings);
  }
  if (opened.store) {
    out.store = std::move(opened.store);
    out.saving = true;
    return out;
  }
  out.failure = opened.failure;
  out.notices.push_back(opened.error);
  // Damaged contents are not read; after other failures the file may still yield its values.
  run_from_memory(folder, settings, opened.failure != StoreFailure::damaged, out);
  return out;
}

}  // namespace rf
