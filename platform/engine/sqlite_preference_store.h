#pragma once
// The persisted preference store: one SQLite file in the profile folder.
//
// Durability: the file runs in WAL mode with synchronous=FULL and every write (a batch of keys
// included) is its own transaction, so a write that returned true survives a killed process (and a power cut); a
// write cut short leaves the file as it was before it. Reads come from a cache loaded at open;
// a write changes the cache only after the file has it. One process per profile: another
// process writing the same file is not seen by this one's cache.
//
// Damage: a file that is not a database, fails SQLite's integrity check or holds another schema is
// never repaired or wiped. open() moves it (with its -wal and -shm files) aside as
// "<file>.corrupt-YYYYmmdd-HHMMSS" and fails with a message saying so; calling open() again then
// starts a fresh store. Other failures (folder or file read-only, disk full, file locked) move
// nothing and say which it was.
//
// A bad value (a row this store cannot have written, such as an integer wider than an int) costs
// only itself: it is reported through `log`, reads as absent and stays in the file until the key
// is written again; every other key is served.
// Single-threaded: use a store from one thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "memory_preference_store.h"
#include "preference_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace rf {

struct SqlitePreferenceSettings {
  std::string file_name = "prefs.sqlite3";
  // How long a write (or open) waits for another connection's lock before it fails.
  int busy_timeout_ms = 5000;
  // Writes with a longer key or string value are refused (false), so a runaway caller cannot
  // grow the profile without bound.
  size_t max_key_bytes = 1024;
  size_t max_value_bytes = 64 * 1024;
  // Where failed writes and bad values are reported; standard error when empty.
  std::function<void(std::string_view)> log;
  // WAL survives a killed process and lets a reader in beside the writer. A folder that is copied
  // out whole after each write instead (the browser's IndexedDB) takes a rollback journal, which
  // leaves one small file between writes: nothing else to copy, and no log that grows across runs.
  bool write_ahead_log = true;
};

// Why the store could not be used. Only `damaged` moves the file aside.
enum class StoreFailure { none, damaged, read_only, disk_full, in_use, other };

// Plain words for the player: "profile is read-only", "disk full", ...
const char* store_failure_words(StoreFailure failure);

class SqlitePreferenceStore;

struct [[nodiscard]] SqliteOpenResult {
  std::unique_ptr<SqlitePreferenceStore> store;  // null when the open failed
  StoreFailure failure = StoreFailure::none;
  std::string error;                             // why it failed, for the user
  std::filesystem::path moved_aside;             // where a damaged file now lies; empty if none
};

struct [[nodiscard]] SqliteReadResult {
  bool ok = false;  // false: `error` says why and `values` is empty
  StoreFailure failure = StoreFailure::none;
  std::string error;
  MemoryPreferenceStore values;
};

class SqlitePreferenceStore final : public PreferenceStore {
 public:
  // Creates the folder if needed and opens (or creates) the store file inside it.
  static SqliteOpenResult open(const std::filesystem::path& folder,
                               SqlitePreferenceSettings settings = {});
  // Reads what the store file in `folder` holds without writing, creating or moving anything; no
  // file reads as an empty store. For running on when the file cannot be written.
  static SqliteReadResult read_only(const std::filesystem::path& folder,
                                    const SqlitePreferenceSettings& settings = {});

  ~SqlitePreferenceStore() override;
  SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
  SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

  bool has_key(std::string_view key) const override { return cache_.has_key(key); }
  int get_int(std::string_view key) const override { return cache_.get_int(key); }
  std::string get_string(std::string_view key) const override { return cache_.get_string(key); }
  [[nodiscard]] bool set_int(std::string_view key, int value) override;
  [[nodiscard]] bool set_string(std::string_view key, std::string_view value) override;
  [[nodiscard]] bool set_all(const std::vector<PrefEntry>& entries) override;
  std::vector<PrefEntry> all() const override { return cache_.all(); }

  const std::filesystem::path& file() const { return file_; }

 private:
  SqlitePreferenceStore(sqlite3* db, sqlite3_stmt* upsert, std::filesystem::path file,
                        SqlitePreferenceSettings settings, MemoryPreferenceStore cache);
  bool within_limits(std::string_view key, const PrefValue& value) const;
  void report(const std::string& line) const;

  sqlite3* db_;
  sqlite3_stmt* upsert_;
  std::filesystem::path file_;
  SqlitePreferenceSettings settings_;
  MemoryPreferenceStore cache_;
};

}  // namespace rf
