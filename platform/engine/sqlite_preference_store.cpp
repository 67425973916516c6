#include "sqlite_preference_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <optional>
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

// Overwrites all three value columns, so a key that changes from text to integer keeps no stale
// text. It also replaces a bad row that load() skipped.
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, kind, int_value, text_value) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, int_value = excluded.int_value, "
    "text_value = excluded.text_value";

using Failure = StoreFailure;

// A default-made Problem means success. The text is a copy, so it stays valid after later SQLite
// calls replace the connection's own message.
struct Problem {
  Failure kind = Failure::none;
  std::string why;
  bool ok() const { return kind == Failure::none; }
};

Failure failure_from_errno(int error) {
  switch (error) {
    case EACCES: case EPERM: case EROFS: return Failure::read_only;
    case ENOSPC: case EDQUOT: return Failure::disk_full;
    default: return Failure::other;
  }
}

// SQLite's own code says most; the operating system's error tells a read-only folder or a full disk
// behind the generic "unable to open database file" and "disk I/O error".
Problem sqlite_problem(sqlite3* db, int rc) {
  // Extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778 &
  // 0xff gives 10, plain SQLITE_IOERR. The switch therefore works with extended codes on or off.
  switch (rc & 0xff) {
    case SQLITE_NOTADB: case SQLITE_CORRUPT: return {Failure::damaged, sqlite3_errmsg(db)};
    case SQLITE_READONLY: return {Failure::read_only, sqlite3_errmsg(db)};
    case SQLITE_FULL: return {Failure::disk_full, sqlite3_errmsg(db)};
    case SQLITE_BUSY: case SQLITE_LOCKED: return {Failure::in_use, sqlite3_errmsg(db)};
    default: return {failure_from_errno(sqlite3_system_errno(db)), sqlite3_errmsg(db)};
  }
}

void report(const SqlitePreferenceSettings& settings, const std::string& line) {
  if (settings.log)
    settings.log(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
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
  // Runs on failure too, where raw is null, so out never keeps an earlier statement.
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
  // No row is not a failure: the caller then gets an empty string or 0, the same as for a NULL
  // cell. check_schema() relies on this when there is no prefs table.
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

std::string column_text(sqlite3_stmt* statement, int column) {
  // The text must be fetched before its byte count, since fetching may convert the cell. Taking
  // the length from SQLite keeps any zero bytes inside the text.
  const unsigned char* cell = sqlite3_column_text(statement, column);
  return cell ? std::string(reinterpret_cast<const char*>(cell),
                            static_cast<size_t>(sqlite3_column_bytes(statement, column)))
              : std::string();
}

// Complaints about one row's value (a broken CHECK, a NULL or a wrong type in a column) leave the
// file sound, and load() skips that row; anything else is damage to the file itself.
bool about_one_value(const std::string& line) {
  // For example, "non-TEXT value in prefs.text_value" passes through the last test, while a
  // complaint about a page or an index matches none and counts as damage.
  return line == "CHECK constraint failed in prefs" || line.rfind("NULL value in prefs.", 0) == 0 ||
         (line.rfind("non-", 0) == 0 && line.find(" value in prefs.") != std::string::npos);
}

Problem check_integrity(sqlite3* db) {
  // Beyond this many complaints the file is not "one bad value" any more.
  constexpr int kMaxValueComplaints = 100;
  Statement statement;
  const std::string sql = "PRAGMA integrity_check(" + std::to_string(kMaxValueComplaints) + ")";
  if (Problem p = prepare(db, sql.c_str(), statement); !p.ok()) return p;
  int complaints = 0;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const std::string line = column_text(statement.get(), 0);
    if (line == "ok") return {};
    if (!about_one_value(line) || ++complaints >= kMaxValueComplaints)
      return {Failure::damaged, "integrity check failed: " + line};
  }
  return rc == SQLITE_DONE ? Problem{} : sqlite_problem(db, rc);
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
  // Both must be zero: a database with version 0 that already holds some table belongs to
  // something else and is refused below.
  fresh = version == 0 && objects == 0;
  if (fresh || (version == kSchemaVersion && table_sql == kCreateTable)) return {};
  return {Failure::damaged, "it holds another schema (version " + std::to_string(version) +
                                (table_sql.empty() ? ", no prefs table)" : ", a different prefs table)")};
}

Problem create_schema(sqlite3* db) {
  // IMMEDIATE takes the write lock first, so two processes creating one profile cannot collide.
  if (Problem p = exec(db, "BEGIN IMMEDIATE"); !p.ok()) return p;
  bool fresh = false;
  // Looked at again under the write lock, because another process may have set the file up since
  // the first check. In that case fresh comes back false and the transaction commits without
  // changing anything.
  Problem p = check_schema(db, fresh);
  if (p.ok() && fresh) p = exec(db, kCreateTable);
  // The version is part of the same transaction as the table, so no reader can find one without
  // the other.
  if (p.ok() && fresh) p = exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  if (p.ok()) p = exec(db, "COMMIT");
  // A failed COMMIT can leave the transaction open, so it is rolled back as well. The result is
  // ignored to keep the first problem as the one returned.
  if (!p.ok()) exec(db, "ROLLBACK");
  return p;
}

// The row as this store wrote it; nullopt when it cannot have been written by this store.
std::optional<PrefValue> row_value(sqlite3_stmt* row) {
  // Types are tested before values are read, because SQLite would otherwise convert quietly,
  // turning text into the number 0, say.
  if (sqlite3_column_type(row, 1) != SQLITE_INTEGER) return std::nullopt;
  const sqlite3_int64 kind = sqlite3_column_int64(row, 1);
  if (kind == kKindInt && sqlite3_column_type(row, 2) == SQLITE_INTEGER) {
    const sqlite3_int64 value = sqlite3_column_int64(row, 2);
    // The column holds 64 bits. A value such as 2147483648 does not fit an int, so the row is
    // treated as bad instead of being cut to a wrong number.
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return PrefValue(static_cast<int>(value));
  }
  if (kind == kKindText && sqlite3_column_type(row, 3) == SQLITE_TEXT) return PrefValue(column_text(row, 3));
  return std::nullopt;
}

// What a bad row holds, short enough for a log line.
std::string describe_row(sqlite3_stmt* row) {
  // Called after row_value() has refused the row, so any column may hold an unexpected type; NULLs
  // are named to tell them from empty text.
  std::string text = "kind " + column_text(row, 1) + ", integer ";
  text += sqlite3_column_type(row, 2) == SQLITE_NULL ? "NULL" : column_text(row, 2);
  text += ", text ";
  if (sqlite3_column_type(row, 3) == SQLITE_NULL) return text + "NULL";
  const std::string value = column_text(row, 3);
  constexpr size_t kShown = 60;
  return text + "\"" + value.substr(0, kShown) + (value.size() > kShown ? "...\"" : "\"");
}

// Every good row into the cache. A bad row costs only itself: it is reported and reads as absent.
Problem load(sqlite3* db, const fs::path& file, const SqlitePreferenceSettings& settings,
             MemoryPreferenceStore& cache) {
  Statement statement;
  if (Problem p = prepare(db, "SELECT key, kind, int_value, text_value FROM prefs", statement); !p.ok())
    return p;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const std::string key = column_text(statement.get(), 0);
    if (std::optional<PrefValue> value = row_value(statement.get())) {
      cache.put(key, std::move(*value));
      continue;
    }
    report(settings, "preference \"" + key + "\" in " + file.string() + " holds a value this store never writes (" +
                         describe_row(statement.get()) +
                         "); it reads as absent and stays in the file until the key is written again");
  }
  return rc == SQLITE_DONE ? Problem{} : sqlite_problem(db, rc);
}

// The checks every reader makes before trusting the file; `fresh` is an empty database.
Problem check_file(sqlite3* db, bool& fresh) {
  // Integrity comes first, so the schema is judged only in a file whose structure has passed.
  if (Problem p = check_integrity(db); !p.ok()) return p;
  return check_schema(db, fresh);
}

// Every check and set-up step between opening the file and serving reads.
Problem prepare_file(sqlite3* db, const fs::path& file, const SqlitePreferenceSettings& settings,
                     MemoryPreferenceStore& cache) {
  bool fresh = false;
  // Checked before anything is written, so a foreign file is moved aside untouched.
  if (Problem p = check_file(db, fresh); !p.ok()) return p;
  if (Problem p = exec(db, settings.write_ahead_log ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE");
      !p.ok())
    return p;
  if (Problem p = exec(db, "PRAGMA synchronous = FULL"); !p.ok()) return p;
  if (fresh)
    if (Problem p = create_schema(db); !p.ok()) return p;
  if (Problem p = check_schema(db, fresh); !p.ok()) return p;
  return load(db, file, settings, cache);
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
  // Tries the plain name, then "-2" up to "-100", for files moved aside within the same second. A
  // name whose existence cannot be determined counts as taken.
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
  // The main file goes first: if it cannot be moved, nothing else has been touched and the set is
  // still together.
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
  // Still a success when a side file stayed behind; error then carries the details, which
  // damaged_message() appends.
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
  // The connection must be closed before the files are renamed under it. This is why the function
  // takes db by value.
  db.reset();
  const fs::path aside = free_aside_name(file);
  std::string move_error = aside.empty() ? "no free name to move it aside, so it was left in place" : "";
  const bool moved = !aside.empty() && move_aside(file, aside, move_error);
  if (moved) result.moved_aside = aside;
  result.error = damaged_message(file, why, aside, moved, move_error);
}

Problem check_file_kind(const fs::path& file) {
  std::error_code ec;
  // A missing file passes, as open() will create it. A folder or device under that name is refused
  // before SQLite sees it.
  if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) return {Failure::other, "not a regular file"};
  return {};
}

// Writable as the operating system sees it, asked through SQLite's own file layer.
bool writable(const fs::path& path) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  int yes = 1;
  // Doubt counts as writable: without a file layer, or when the question itself fails, the answer
  // is true. Only a clear no lets refine() call the profile read-only.
  return !vfs || vfs->xAccess(vfs, path.c_str(), SQLITE_ACCESS_READWRITE, &yes) != SQLITE_OK || yes;
}

// "unable to open database file" in a folder the program may not write is a read-only profile.
Problem refine(Problem problem, const fs::path& folder, const fs::path& file) {
  std::error_code ec;
  // Only the vague kind is replaced; a problem already known as damage, a full disk or a file in
  // use keeps its name.
  if (problem.kind == Failure::other && (!writable(folder) || (fs::exists(file, ec) && !writable(file))))
    problem.kind = Failure::read_only;
  return problem;
}

bool without_pending_log(const fs::path& file) {
  std::error_code ec;
  const fs::path log = with_suffix(file, "-wal");
  // An immutable open ignores the log, so a log with content would mean missing the newest writes.
  // If the size cannot be read, file_size returns the largest value, which counts as pending.
  return !fs::exists(log, ec) || fs::file_size(log, ec) == 0;
}

// file: URIs need '%', '?' and '#' escaped; everything else may stand.
std::string file_uri(const fs::path& file) {
  std::string uri = "file:";
  for (const char c : file.string()) {
    // A file named "a#b" becomes "file:a%23b"; unescaped, everything from the '#' on would be lost
    // as a fragment. The buffer holds three characters and the terminator.
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  return uri;
}

Problem open_reader(const fs::path& file, bool immutable, Db& db) {
  sqlite3* raw = nullptr;
  const std::string name = immutable ? file_uri(file) + "?immutable=1" : file.string();
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (immutable ? SQLITE_OPEN_URI : 0);
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  // SQLite usually hands back a connection even when opening fails. It holds the error message and
  // must be closed, so it is owned before rc is looked at.
  db.reset(raw);
  if (rc != SQLITE_OK) return raw ? sqlite_problem(raw, rc) : Problem{Failure::other, sqlite3_errstr(rc)};
  sqlite3_extended_result_codes(raw, 1);
  return {};
}

// "preference \"gold\"" or "preferences \"gold\", \"hero3\"", for the report of a failed write.
std::string describe_keys(const std::vector<const PrefEntry*>& entries) {
  std::string text = entries.size() == 1 ? "preference " : "preferences ";
  for (size_t i = 0; i < entries.size(); ++i) text += (i ? ", \"" : "\"") + entries[i]->key + "\"";
  return text;
}

Problem upsert(sqlite3* db, sqlite3_stmt* statement, std::string_view key, const PrefValue& value) {
  const std::string* text = std::get_if<std::string>(&value);
  sqlite3_reset(statement);
  sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(statement, 2, text ? kKindText : kKindInt);
  if (text) {
    sqlite3_bind_null(statement, 3);
    sqlite3_bind_text(statement, 4, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_int(statement, 3, std::get<int>(value));
    sqlite3_bind_null(statement, 4);
  }
  const int rc = sqlite3_step(statement);
  const Problem problem = rc == SQLITE_DONE ? Problem{} : sqlite_problem(db, rc);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return problem;
}

// After a failed step or commit SQLite may already have ended the transaction; a rollback that
// finds none has nothing to undo, so its answer is not needed.
void roll_back(sqlite3* db) {
  if (!sqlite3_get_autocommit(db)) (void)exec(db, "ROLLBACK");
}

// One transaction, whatever the count: a write cut short leaves every key as it was. A single
// statement is a transaction of its own already.
Problem write_entries(sqlite3* db, sqlite3_stmt* statement, const std::vector<const PrefEntry*>& entries) {
  if (entries.size() == 1) return upsert(db, statement, entries.front()->key, entries.front()->value);
  if (Problem p = exec(db, "BEGIN IMMEDIATE"); !p.ok()) return p;
  for (const PrefEntry* e : entries)
    if (Problem p = upsert(db, statement, e->key, e->value); !p.ok()) {
      roll_back(db);
      return p;
    }
  if (Problem p = exec(db, "COMMIT"); !p.ok()) {
    roll_back(db);
    return p;
  }
  return {};
}

}  // namespace

const char* store_failure_words(StoreFailure failure) {
  switch (failure) {
    case StoreFailure::none: return "profile is fine";
    case StoreFailure::damaged: return "profile is damaged";
    case StoreFailure::read_only: return "profile is read-only";
    case StoreFailure::disk_full: return "disk full";
    case StoreFailure::in_use: return "profile is in use by another program";
    case StoreFailure::other: break;
  }
  return "profile cannot be opened";
}

// On success result.store is set; on failure it stays empty, with failure and error filled in.
// moved_aside is set only when a damaged file was really renamed.
SqliteOpenResult SqlitePreferenceStore::open(const fs::path& folder, SqlitePreferenceSettings settings) {
  SqliteOpenResult result;
  const fs::path file = folder / settings.file_name;
  auto fail = [&](Problem problem) {
    result.failure = problem.kind;
    result.error = "preference store " + file.string() + ": " + store_failure_words(problem.kind) + " (" +
                   problem.why + ")";
    // The lambda holds result by reference, so a plain return would copy it; the move hands it
    // over.
    return std::move(result);
  };
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail({failure_from_errno(ec.value()), "cannot create the profile folder " + folder.string() + ": " + ec.message()});
  if (Problem p = check_file_kind(file); !p.ok()) return fail(p);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                        SQLITE_OPEN_NOMUTEX, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return fail(refine(raw ? sqlite_problem(raw, rc) : Problem{Failure::other, sqlite3_errstr(rc)},
                                          folder, file));
  // SQLite quietly opens a write-protected file for reading only; every write would then fail.
  if (sqlite3_db_readonly(db.get(), "main") == 1)
    return fail({Failure::read_only, "the file opens for reading only"});
  sqlite3_extended_result_codes(db.get(), 1);
  // Set before the first query, so the checks, the set-up and later writes wait this long for
  // another program's lock before reporting the file as in use.
  sqlite3_busy_timeout(db.get(), settings.busy_timeout_ms);

  MemoryPreferenceStore cache;
  Statement upsert;
  Problem problem = prepare_file(db.get(), file, settings, cache);
  if (problem.ok()) problem = prepare(db.get(), kUpsert, upsert);
  if (problem.kind == Failure::damaged) {
    // The statement must go before the connection: sqlite3_close_v2 keeps a database open while
    // statements remain, and the files would then be moved while still in use.
    upsert.reset();
    result.failure = Failure::damaged;
    fail_damaged(std::move(db), file, problem.why, result);
    return result;
  }
  if (!problem.ok()) return fail(refine(problem, folder, file));
  // Ownership of the connection and the statement passes to the store, whose destructor releases
  // both.
  result.store.reset(new SqlitePreferenceStore(db.release(), upsert.release(), file, std::move(settings),
                                               std::move(cache)));
  return result;
}

SqliteReadResult SqlitePreferenceStore::read_only(const fs::path& folder, const SqlitePreferenceSettings& settings) {
  SqliteReadResult result;
  const fs::path file = folder / settings.file_name;
  auto fail = [&](Problem problem) {
    result.failure = problem.kind;
    result.error = "preference store " + file.string() + " cannot be read: " + problem.why;
    result.values = {};
    return std::move(result);
  };
  std::error_code ec;
  if (!fs::exists(file, ec) && !ec) {
    // A profile that does not exist yet is a good result with no values, and nothing is created
    // for it.
    result.ok = true;
    return result;
  }
  if (Problem p = check_file_kind(file); !p.ok()) return fail(p);
  Problem problem;
  // The first pass is an ordinary read-only open; the second treats the file as unchanging and
  // needs no side files. Damage ends the loop at once, since another way of opening would not cure
  // it.
  for (const bool immutable : {false, true}) {
    // A WAL file needs its index beside it; where that cannot be made, a file without pending log
    // can still be read as it lies.
    if (immutable && !without_pending_log(file)) break;
    Db db;
    problem = open_reader(file, immutable, db);
    bool fresh = false;
    if (problem.ok()) problem = check_file(db.get(), fresh);
    if (problem.ok() && !fresh) problem = load(db.get(), file, settings, result.values);
    if (problem.ok() || problem.kind == Failure::damaged) break;
    // Drops rows from a load that broke off, so the second pass starts empty.
    result.values = {};
  }
  if (!problem.ok()) return fail(problem);
  result.ok = true;
  return result;
}

SqlitePreferenceStore::SqlitePreferenceStore(sqlite3* db, sqlite3_stmt* upsert, fs::path file,
                                             SqlitePreferenceSettings settings, MemoryPreferenceStore cache)
    : db_(db), upsert_(upsert), file_(std::move(file)), settings_(std::move(settings)), cache_(std::move(cache)) {}

SqlitePreferenceStore::~SqlitePreferenceStore() {
  sqlite3_finalize(upsert_);
  sqlite3_close_v2(db_);
}

bool SqlitePreferenceStore::set_int(std::string_view key, int value) {
  return set_all({{std::string(key), PrefValue(value)}});
}

bool SqlitePreferenceStore::set_string(std::string_view key, std::string_view value) {
  return set_all({{std::string(key), PrefValue(std::string(value))}});
}

bool SqlitePreferenceStore::within_limits(std::string_view key, const PrefValue& value) const {
  const std::string* text = std::get_if<std::string>(&value);
  // Sizes are in bytes, not characters, and a key or value exactly at its limit is accepted.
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

bool SqlitePreferenceStore::set_all(const std::vector<PrefEntry>& entries) {
  for (const PrefEntry& e : entries)
    if (!within_limits(e.key, e.value)) return false;
  // The file already holds them: no sync for unchanged values. Of a key named twice only the
  // later value counts.
  std::vector<const PrefEntry*> changed;
  for (auto e = entries.begin(); e != entries.end(); ++e) {
    const bool later = std::any_of(e + 1, entries.end(), [&](const PrefEntry& n) { return n.key == e->key; });
    const PrefValue* old = cache_.find(e->key);
    if (!later && (!old || *old != e->value)) changed.push_back(&*e);
  }
  if (changed.empty()) return true;
  if (const Problem problem = write_entries(db_, upsert_, changed); !problem.ok()) {
    // "cannot be opened" would mislead about a file that is open: the reason follows in brackets.
    const char* words =
        problem.kind == Failure::other ? "profile cannot be written" : store_failure_words(problem.kind);
    report(describe_keys(changed) + " not saved to " + file_.string() + ": " + words + " (" + problem.why + ")");
    return false;
  }
  for (const PrefEntry* e : changed) cache_.put(e->key, e->value);
  return true;
}

// The rf:: prefix is needed: a bare report would find this member and not the function above.
void SqlitePreferenceStore::report(const std::string& line) const { rf::report(settings_, line); }

}  // namespace rf
