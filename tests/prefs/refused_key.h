#pragma once
// Makes the preference store's own file refuse one key from inside a write: a trigger, added
// through a connection of its own, aborts the statement that would store the key, so whatever the
// same write stored before it is the store's to undo. The trigger goes on destruction, before the
// store is opened again (its schema check would not take a file with a trigger).
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace rf::test {

class RefusedKey {
 public:
  RefusedKey(const std::filesystem::path& file, const std::string& key) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      error_ = "cannot open " + file.string();
      return;
    }
    sqlite3_busy_timeout(db_, 5000);
    for (const char* when : {"INSERT", "UPDATE"}) {
      char* sql = sqlite3_mprintf(
          "CREATE TRIGGER refuse_%s BEFORE %s ON prefs WHEN NEW.key = %Q BEGIN SELECT RAISE(ABORT, 'refused'); END",
          when, when, key.c_str());
      run(sql);
      sqlite3_free(sql);
    }
  }
  ~RefusedKey() {
    run("DROP TRIGGER IF EXISTS refuse_INSERT");
    run("DROP TRIGGER IF EXISTS refuse_UPDATE");
    sqlite3_close(db_);
  }
  RefusedKey(const RefusedKey&) = delete;
  RefusedKey& operator=(const RefusedKey&) = delete;

  // Empty when the trigger is in place.
  const std::string& error() const { return error_; }

 private:
  void run(const char* sql) {
    char* message = nullptr;
    if (db_ && sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK && error_.empty())
      error_ = message ? message : "trigger not set";
    sqlite3_free(message);
  }

  sqlite3* db_ = nullptr;
  std::string error_;
};

}  // namespace rf::test
