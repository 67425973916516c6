#include "sqlite_preference_store.h"

#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

namespace rf {
namespace {

namespace fs = std::filesystem;

constexpr int kSchemaVersion = 1;
constexpr int kKindInt = 0;
constexpr int kKindText = 1;

// Compared word for word with what the file holds: any other table shape is someone else's file.
constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL CHECK (kind IN (0, 1)), "
    "int_value INTEGER, text_value TEXT) STRICT";

constexpr const char* kUpsert =
    "INSERT INTO prefs(key, kind, int_value, text_value) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, int_value = excluded.int_value, "
    "text_value = excluded.text_value";

// Damage is moved aside; any other failure (permissions, locks, a full disk) leaves the file be.
enum class Failure { none, damaged, other };

struct Problem {
  Failure kind = Failure::none;
  std::string why;
  bool ok() const { return kind == Failure::none; }
};

Problem sqlite_problem(sqlite3* db, int rc) {
  const int primary = rc & 0xff;
  const bool damaged = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
  return {damaged ? Failure::damaged : Failure::other, sqlite3_errmsg(db)};
}

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Problem prepare(sqlite3* db, const char* sql, Statement& out) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  out.reset(raw);
  return rc == SQLITE_OK ? Problem{} : sqlite_problem(db, rc);
}

Problem exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? Problem{} : sqlite_problem(db, rc);
}

// Runs a query that yields one text or integer cell.
Problem query_one(sqlite3* db, const char* sql, std::string* text, sqlite3_int64* number) {
  Statement statement;
  if (Problem p = prepare(db, sql, statement); !p.ok()) return p;
  const int rc = sqlite3_step(statement.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlite_problem(db, rc);
  const bool row = rc == SQLITE_ROW;
  if (text) {
    const unsigned char* cell = row ? sqlite3_column_text(statement.get(), 0) : nullptr;
    *text = cell ? std::string(reinterpret_cast<const char*>(cell),
                               static_cast<size_t>(sqlite3_column_bytes(statement.get(), 0)))
                 : std::string();
  }
  if (number) *number = row ? sqlite3_column_int64(statement.get(), 0) : 0;
  return {};
}

Problem check_integrity(sqlite3* db) {
  std::string verdict;
  if (Problem p = query_one(db, "PRAGMA integrity_check(1)", &verdict, nullptr); !p.ok()) return p;
  if (verdict != "ok") return {Failure::damaged, "integrity check failed: " + verdict};
  return {};
}

// fresh: an empty database that this store may set up.
Problem check_schema(sqlite3* db, bool& fresh) {
  sqlite3_int64 version = 0, objects = 0;
  std::string table_sql;
  if (Problem p = query_one(db, "PRAGMA user_version", nullptr, &version); !p.ok()) return p;
  if (Problem p = query_one(db, "SELECT count(*) FROM sqlite_schema", nullptr, &objects); !p.ok()) return p;
  if (Problem p = query_one(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'",
                            &table_sql, nullptr);
      !p.ok())
    return p;
  fresh = version == 0 && objects == 0;
  if (fresh || (version == kSchemaVersion && table_sql == kCreateTable)) return {};
  return {Failure::damaged, "it holds another schema (version " + std::to_string(version) +
                                (table_sql.empty() ? ", no prefs table)" : ", a different prefs table)")};
}

Problem create_schema(sqlite3* db) {
  // IMMEDIATE takes the write lock first, so two processes creating one profile cannot collide.
  if (Problem p = exec(db, "BEGIN IMMEDIATE"); !p.ok()) return p;
  bool fresh = false;
  Problem p = check_schema(db, fresh);
  if (p.ok() && fresh) p = exec(db, kCreateTable);
  if (p.ok() && fresh) p = exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  if (p.ok()) p = exec(db, "COMMIT");
  if (!p.ok()) exec(db, "ROLLBACK");
  return p;
}

std::string column_text(sqlite3_stmt* statement, int column) {
  const unsigned char* cell = sqlite3_column_text(statement, column);
  return cell ? std::string(reinterpret_cast<const char*>(cell),
                            static_cast<size_t>(sqlite3_column_bytes(statement, column)))
              : std::string();
}

// One row into the cache; false when the row cannot have been written by this store.
bool load_row(sqlite3_stmt* row, MemoryPreferenceStore& cache) {
  const std::string key = column_text(row, 0);
  const int kind = sqlite3_column_int(row, 1);
  if (kind == kKindInt && sqlite3_column_type(row, 2) == SQLITE_INTEGER) {
    const sqlite3_int64 value = sqlite3_column_int64(row, 2);
    if (value < INT_MIN || value > INT_MAX) return false;
    return cache.set_int(key, static_cast<int>(value));
  }
  if (kind == kKindText && sqlite3_column_type(row, 3) == SQLITE_TEXT)
    return cache.set_string(key, column_text(row, 3));
  return false;
}

Problem load(sqlite3* db, MemoryPreferenceStore& cache) {
  Statement statement;
  if (Problem p = prepare(db, "SELECT key, kind, int_value, text_value FROM prefs", statement); !p.ok())
    return p;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
    if (!load_row(statement.get(), cache))
      return {Failure::damaged, "the entry \"" + column_text(statement.get(), 0) + "\" holds a value this store never writes"};
  return rc == SQLITE_DONE ? Problem{} : sqlite_problem(db, rc);
}

// Every check and set-up step between opening the file and serving reads.
Problem prepare_file(sqlite3* db, MemoryPreferenceStore& cache) {
  bool fresh = false;
  if (Problem p = check_integrity(db); !p.ok()) return p;
  // Checked before anything is written, so a foreign file is moved aside untouched.
  if (Problem p = check_schema(db, fresh); !p.ok()) return p;
  if (Problem p = exec(db, "PRAGMA journal_mode = WAL"); !p.ok()) return p;
  if (Problem p = exec(db, "PRAGMA synchronous = FULL"); !p.ok()) return p;
  if (fresh)
    if (Problem p = create_schema(db); !p.ok()) return p;
  if (Problem p = check_schema(db, fresh); !p.ok()) return p;
  return load(db, cache);
}

std::string local_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

fs::path with_suffix(const fs::path& file, const std::string& suffix) {
  return fs::path(file.string() + suffix);
}

// A name next to the file that is not taken yet; empty when none is free.
fs::path free_aside_name(const fs::path& file) {
  const std::string base = file.string() + ".corrupt-" + local_stamp();
  for (int n = 1; n <= 100; ++n) {
    fs::path candidate(n == 1 ? base : base + "-" + std::to_string(n));
    std::error_code ec;
    if (!fs::exists(candidate, ec) && !ec) return candidate;
  }
  return {};
}

// Moves the file and its side files; the side files keep their suffixes so the moved set still
// opens as one database.
bool move_aside(const fs::path& file, const fs::path& aside, std::string& error) {
  std::error_code ec;
  fs::rename(file, aside, ec);
  if (ec) {
    error = "it could not be moved aside (" + ec.message() + ") and was left in place";
    return false;
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const fs::path side = with_suffix(file, suffix);
    if (!fs::exists(side, ec)) continue;
    fs::rename(side, with_suffix(aside, suffix), ec);
    if (ec) error += std::string(error.empty() ? "" : "; ") + "its " + suffix + " file stayed in place (" +
                     ec.message() + ")";
  }
  return true;
}

std::string damaged_message(const fs::path& file, const std::string& why, const fs::path& aside,
                            bool moved, const std::string& move_error) {
  std::string text = "preference store " + file.string() + " is damaged (" + why + "); ";
  if (!moved) return text + move_error;
  text += "it was moved aside to " + aside.string() + " and nothing was deleted";
  if (!move_error.empty()) text += "; " + move_error;
  return text;
}

void fail_damaged(Db db, const fs::path& file, const std::string& why, SqliteOpenResult& result) {
  // Closing must not fold the write-ahead log into the file we are about to keep for inspection.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  db.reset();
  const fs::path aside = free_aside_name(file);
  std::string move_error = aside.empty() ? "no free name to move it aside, so it was left in place" : "";
  const bool moved = !aside.empty() && move_aside(file, aside, move_error);
  if (moved) result.moved_aside = aside;
  result.error = damaged_message(file, why, aside, moved, move_error);
}

}  // namespace

SqliteOpenResult SqlitePreferenceStore::open(const fs::path& folder, SqlitePreferenceSettings settings) {
  SqliteOpenResult result;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    result.error = "cannot create the profile folder " + folder.string() + ": " + ec.message();
    return result;
  }
  const fs::path file = folder / settings.file_name;
  if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) {
    result.error = "preference store " + file.string() + " is not a regular file";
    return result;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                        SQLITE_OPEN_NOMUTEX, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    result.error = "cannot open preference store " + file.string() + ": " +
                   (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    return result;
  }
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), settings.busy_timeout_ms);

  MemoryPreferenceStore cache;
  Statement upsert;
  Problem problem = prepare_file(db.get(), cache);
  if (problem.ok()) problem = prepare(db.get(), kUpsert, upsert);
  if (problem.kind == Failure::damaged) {
    upsert.reset();
    fail_damaged(std::move(db), file, problem.why, result);
    return result;
  }
  if (!problem.ok()) {
    result.error = "cannot open preference store " + file.string() + ": " + problem.why;
    return result;
  }
  result.store.reset(new SqlitePreferenceStore(db.release(), upsert.release(), file, std::move(settings),
                                               std::move(cache)));
  return result;
}

SqlitePreferenceStore::SqlitePreferenceStore(sqlite3* db, sqlite3_stmt* upsert, fs::path file,
                                             SqlitePreferenceSettings settings, MemoryPreferenceStore cache)
    : db_(db), upsert_(upsert), file_(std::move(file)), settings_(std::move(settings)), cache_(std::move(cache)) {}

SqlitePreferenceStore::~SqlitePreferenceStore() {
  sqlite3_finalize(upsert_);
  sqlite3_close_v2(db_);
}

bool SqlitePreferenceStore::set_int(std::string_view key, int value) { return write(key, PrefValue(value)); }

bool SqlitePreferenceStore::set_string(std::string_view key, std::string_view value) {
  return write(key, PrefValue(std::string(value)));
}

bool SqlitePreferenceStore::within_limits(std::string_view key, const PrefValue& value) const {
  const std::string* text = std::get_if<std::string>(&value);
  if (key.size() > settings_.max_key_bytes) {
    report("preference key of " + std::to_string(key.size()) + " bytes refused (limit max_key_bytes = " +
           std::to_string(settings_.max_key_bytes) + ")");
    return false;
  }
  if (text && text->size() > settings_.max_value_bytes) {
    report("preference \"" + std::string(key) + "\": value of " + std::to_string(text->size()) +
           " bytes refused (limit max_value_bytes = " + std::to_string(settings_.max_value_bytes) + ")");
    return false;
  }
  return true;
}

bool SqlitePreferenceStore::write(std::string_view key, const PrefValue& value) {
  if (!within_limits(key, value)) return false;
  // The file already holds it: no second sync for an unchanged value.
  if (const PrefValue* old = cache_.find(key); old && *old == value) return true;
  const std::string* text = std::get_if<std::string>(&value);
  sqlite3_reset(upsert_);
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(upsert_, 2, text ? kKindText : kKindInt);
  if (text) {
    sqlite3_bind_null(upsert_, 3);
    sqlite3_bind_text(upsert_, 4, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_int(upsert_, 3, std::get<int>(value));
    sqlite3_bind_null(upsert_, 4);
  }
  const int rc = sqlite3_step(upsert_);
  const std::string why = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  if (rc != SQLITE_DONE) {
    report("preference \"" + std::string(key) + "\" not saved to " + file_.string() + ": " + why);
    return false;
  }
  return text ? cache_.set_string(key, *text) : cache_.set_int(key, std::get<int>(value));
}

void SqlitePreferenceStore::report(const std::string& line) const {
  if (settings_.log)
    settings_.log(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace rf
