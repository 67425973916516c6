#include "sqlite_account_store.h"

#include <sodium.h>

#include <iterator>

namespace rf::accounts {

// One prepared statement, reset after each use; kept for the store's life.
struct SqliteAccountStore::Statement {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  // Also the key by which prepare finds this statement again.
  std::string sql;

  // Finalizing null does nothing, which covers a statement whose preparation failed.
  ~Statement() { sqlite3_finalize(stmt); }
  void fail() const { throw StoreError(std::string("store: ") + sqlite3_errmsg(db)); }
  Statement& text(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so v need not outlive the call. Parameters
    // count from 1, result columns from 0.
    if (sqlite3_bind_text(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK) fail();
    return *this;
  }
  Statement& blob(int i, const std::string& v) {
    if (sqlite3_bind_blob(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK) fail();
    return *this;
  }
  Statement& integer(int i, int64_t v) {
    if (sqlite3_bind_int64(stmt, i, v) != SQLITE_OK) fail();
    return *this;
  }
  // True while a row is there; false when done.
  bool step() {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The low byte of an extended code is its primary code: a UNIQUE violation is 2067, and 2067 &
    // 0xff is 19, SQLITE_CONSTRAINT. The reset happens here because throwing skips the caller's
    // done().
    const int ext = sqlite3_extended_errcode(db);
    sqlite3_reset(stmt);
    if ((ext & 0xff) == SQLITE_CONSTRAINT) throw std::logic_error("constraint");
    fail();
    return false;
  }
  void run() {
    step();
    done();
  }
  // A stepped statement refuses new bindings until it is reset, and a SELECT left unfinished can
  // keep its read transaction open. Copy column values out before calling this.
  void done() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  int64_t column_int(int i) const { return sqlite3_column_int64(stmt, i); }
  std::string column_text(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    // The length comes from SQLite, so zero bytes inside a value do not cut it short; a NULL
    // column reads as an empty string.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, i))) : std::string();
  }
};

namespace {

// Runs at every open, hence IF NOT EXISTS. NOCASE on name governs both the UNIQUE check and
// lookups with =, so "Bob" and "bob" are one account; it folds ASCII letters only.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  email TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS account_data(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  key TEXT NOT NULL,
  value INTEGER NOT NULL,
  PRIMARY KEY(account_id, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sessions(
  token_hash BLOB PRIMARY KEY,
  account_id INTEGER NOT NULL,
  expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions(account_id);
CREATE TABLE IF NOT EXISTS password_resets(
  token_hash BLOB PRIMARY KEY,
  account_id INTEGER NOT NULL,
  expires_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS outbox(
  id INTEGER PRIMARY KEY,
  recipient TEXT NOT NULL,
  message TEXT NOT NULL,
  created_at INTEGER NOT NULL);
)sql";

// Each step upgrades a database in place from the version before it (PRAGMA user_version), in
// its own transaction, so an existing file keeps its accounts and a half-done step never stays.
// Append only: a released step is never edited.
const char* const kMigrations[] = {
    // 1: logins become families of sessions and refresh tokens.
    R"sql(
ALTER TABLE sessions ADD COLUMN family INTEGER NOT NULL DEFAULT 0;
CREATE INDEX sessions_by_family ON sessions(family);
CREATE TABLE refresh_tokens(
  token_hash BLOB PRIMARY KEY,
  account_id INTEGER NOT NULL,
  family INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  spent INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
CREATE INDEX refresh_by_family ON refresh_tokens(family);
CREATE INDEX refresh_by_account ON refresh_tokens(account_id);
)sql",
    // 2: names in any script, unique by their NFKC case fold. Names before it were ASCII only, whose
    // fold is their lower case, so lower() gives every existing account its key.
    R"sql(
ALTER TABLE accounts ADD COLUMN name_key TEXT;
UPDATE accounts SET name_key = lower(name);
CREATE UNIQUE INDEX accounts_by_key ON accounts(name_key);
)sql",
    // 3: resets by a short code typed back, with a count of tries, and an outbox that a mailer
    // drains with retries. The reset tokens and messages of before cannot be confirmed by a code,
    // so they go.
    R"sql(
DROP TABLE password_resets;
CREATE TABLE reset_codes(
  account_id INTEGER PRIMARY KEY,
  code_hash BLOB NOT NULL,
  expires_at INTEGER NOT NULL,
  tries_left INTEGER NOT NULL);
DELETE FROM outbox;
ALTER TABLE outbox ADD COLUMN subject TEXT NOT NULL DEFAULT '';
ALTER TABLE outbox ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
ALTER TABLE outbox ADD COLUMN retry_at_ms INTEGER NOT NULL DEFAULT 0;
CREATE INDEX outbox_due ON outbox(retry_at_ms);
)sql",
};

}  // namespace

SqliteAccountStore::SqliteAccountStore(const std::string& path, uint32_t busy_timeout_ms) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot open " + path + ": " + why);
  }
  try {
    sqlite3_busy_timeout(db_, static_cast<int>(busy_timeout_ms));
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
    migrate();
  } catch (...) {
    statements_.clear();  // a prepared statement left open would keep the connection from closing
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

// An open batch is committed on the way out; a StoreError is swallowed because an exception must
// not leave a destructor.
SqliteAccountStore::~SqliteAccountStore() {
  try {
    if (in_batch_) commit();
  } catch (const StoreError&) {
  }
  // Statements go before the connection: sqlite3_close refuses to close while any are unfinalized.
  statements_.clear();
  sqlite3_close(db_);
}

int SqliteAccountStore::schema_version() {
  auto& s = prepare("PRAGMA user_version");
  const int v = s.step() ? int(s.column_int(0)) : 0;
  s.done();
  return v;
}

void SqliteAccountStore::migrate() {
  const int known = int(std::size(kMigrations));
  // One step per transaction, the version read inside it: another process opening the same file at
  // the same time waits, then finds the step done.
  for (;;) {
    exec("BEGIN IMMEDIATE");
    try {
      const int version = schema_version();
      if (version > known)
        throw StoreError("the database was written by a newer service (schema " + std::to_string(version) +
                         ", this one knows " + std::to_string(known) + ")");
      if (version == known) {
        exec("COMMIT");
        return;
      }
      // The first tables, as the first service made them: new files start there, and every step follows.
      if (version == 0) exec(kSchema);
      exec(kMigrations[version]);
      exec(("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
      exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

void SqliteAccountStore::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw StoreError("store: " + why);
  }
}

// Callers using the same SQL text share one statement, so each must finish with it before the next
// asks. The list holds pointers, so references already handed out stay valid when the vector
// grows.
SqliteAccountStore::Statement& SqliteAccountStore::prepare(const char* sql) {
  for (auto& s : statements_)
    if (s->sql == sql) return *s;
  auto s = std::make_unique<Statement>();
  s->db = db_;
  s->sql = sql;
  // The statement joins the list only after this succeeds, so a failure leaves nothing
  // half-prepared in the cache.
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s->stmt, nullptr) != SQLITE_OK) s->fail();
  statements_.push_back(std::move(s));
  return *statements_.back();
}

void SqliteAccountStore::begin() {
  if (in_batch_) return;
  // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not halfway
  // through a batch. The flag is set afterwards, so a failed BEGIN leaves no batch marked open.
  exec("BEGIN IMMEDIATE");
  in_batch_ = true;
}

void SqliteAccountStore::commit() {
  if (!in_batch_) return;
  // Cleared before the attempt, so after success or failure the next write starts a new batch.
  in_batch_ = false;
  try {
    exec("COMMIT");
  } catch (const StoreError&) {
    // COMMIT can fail and leave the transaction open, for example when the database is busy.
    // Autocommit is off in that case, and without the rollback the next BEGIN would fail inside
    // the old transaction.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteAccountStore::rollback() {
  if (!in_batch_) return;
  in_batch_ = false;
  // Remembered until lost_batch() reads it, which also resets it.
  lost_batch_ = true;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

StoreResult SqliteAccountStore::create_account(const std::string& name, const std::string& name_key,
                                               const std::string& email, const std::string& hash, int64_t now_s,
                                               int64_t& id) {
  begin();
  auto& s = prepare("INSERT INTO accounts(name, name_key, email, password_hash, created_at) VALUES(?, ?, ?, ?, ?)");
  try {
    s.text(1, name).text(2, name_key).text(3, email).text(4, hash).integer(5, now_s).run();
  } catch (const std::logic_error&) {
    s.done();
    return StoreResult::Taken;
  }
  id = sqlite3_last_insert_rowid(db_);
  return StoreResult::Ok;
}

// Both finders must select id, name, email, password_hash in this order, because columns are read
// by position.
std::optional<AccountRecord> SqliteAccountStore::read_account(Statement& s) {
  std::optional<AccountRecord> out;
  if (s.step()) out = AccountRecord{s.column_int(0), s.column_text(1), s.column_text(2), s.column_text(3)};
  s.done();
  return out;
}

std::optional<AccountRecord> SqliteAccountStore::find_by_key(const std::string& name_key) {
  return read_account(
      prepare("SELECT id, name, email, password_hash FROM accounts WHERE name_key = ?").text(1, name_key));
}

std::optional<AccountRecord> SqliteAccountStore::find_by_id(int64_t id) {
  return read_account(prepare("SELECT id, name, email, password_hash FROM accounts WHERE id = ?").integer(1, id));
}

void SqliteAccountStore::set_password_hash(int64_t id, const std::string& hash) {
  begin();
  prepare("UPDATE accounts SET password_hash = ? WHERE id = ?").text(1, hash).integer(2, id).run();
}

CustomData SqliteAccountStore::read_data(int64_t id) {
  auto& s = prepare("SELECT key, value FROM account_data WHERE account_id = ?").integer(1, id);
  CustomData out;
  while (s.step()) out[s.column_text(0)] = static_cast<int32_t>(s.column_int(1));
  s.done();
  return out;
}

StoreResult SqliteAccountStore::merge_data(int64_t id, const CustomData& entries, size_t max_entries) {
  if (entries.empty()) return StoreResult::Ok;
  // Count what the merge adds before writing anything, so a refused update leaves no part behind.
  const CustomData now = read_data(id);
  size_t added = 0;
  // Only new keys count. With a and b stored and a limit of 3, merging b and c gives 2 + 1 = 3 and
  // passes; adding d as well gives 4 and is refused.
  for (const auto& [key, value] : entries) added += now.count(key) ? 0 : 1;
  if (now.size() + added > max_entries) return StoreResult::TooManyEntries;
  begin();
  auto& s = prepare(
      "INSERT INTO account_data(account_id, key, value) VALUES(?, ?, ?) "
      "ON CONFLICT(account_id, key) DO UPDATE SET value = excluded.value");
  // run() resets the statement after each entry, so the next round can bind it again.
  for (const auto& [key, value] : entries) s.integer(1, id).text(2, key).integer(3, value).run();
  return StoreResult::Ok;
}

void SqliteAccountStore::put_session(const std::string& token_hash, int64_t id, int64_t family, int64_t expires_s) {
  begin();
  prepare("INSERT INTO sessions(token_hash, account_id, family, expires_at) VALUES(?, ?, ?, ?)")
      .blob(1, token_hash)
      .integer(2, id)
      .integer(3, family)
      .integer(4, expires_s)
      .run();
}

namespace {

// The index finds the row; the final say is a constant-time comparison of the whole hash.
bool same_hash(const std::string& stored, const std::string& given) {
  return stored.size() == given.size() && sodium_memcmp(stored.data(), given.data(), given.size()) == 0;
}

}  // namespace

std::optional<SessionRecord> SqliteAccountStore::find_session(const std::string& token_hash, int64_t now_s) {
  auto& s = prepare("SELECT account_id, family, token_hash FROM sessions WHERE token_hash = ? AND expires_at > ?")
                .blob(1, token_hash)
                .integer(2, now_s);
  std::optional<SessionRecord> out;
  if (s.step() && same_hash(s.column_text(2), token_hash)) out = SessionRecord{s.column_int(0), s.column_int(1)};
  s.done();
  return out;
}

void SqliteAccountStore::delete_session(const std::string& token_hash) {
  begin();
  prepare("DELETE FROM sessions WHERE token_hash = ?").blob(1, token_hash).run();
}

void SqliteAccountStore::delete_sessions_of(int64_t id) {
  begin();
  prepare("DELETE FROM sessions WHERE account_id = ?").integer(1, id).run();
  prepare("DELETE FROM refresh_tokens WHERE account_id = ?").integer(1, id).run();
}

void SqliteAccountStore::put_refresh(const std::string& token_hash, int64_t id, int64_t family, int64_t expires_s) {
  begin();
  prepare("INSERT INTO refresh_tokens(token_hash, account_id, family, expires_at) VALUES(?, ?, ?, ?)")
      .blob(1, token_hash)
      .integer(2, id)
      .integer(3, family)
      .integer(4, expires_s)
      .run();
}

std::optional<RefreshRecord> SqliteAccountStore::find_refresh(const std::string& token_hash, int64_t now_s) {
  auto& s = prepare(
                "SELECT account_id, family, spent, token_hash FROM refresh_tokens WHERE token_hash = ? AND expires_at > ?")
                .blob(1, token_hash)
                .integer(2, now_s);
  std::optional<RefreshRecord> out;
  if (s.step() && same_hash(s.column_text(3), token_hash))
    out = RefreshRecord{s.column_int(0), s.column_int(1), s.column_int(2) != 0};
  s.done();
  return out;
}

void SqliteAccountStore::spend_refresh(const std::string& token_hash) {
  begin();
  prepare("UPDATE refresh_tokens SET spent = 1 WHERE token_hash = ?").blob(1, token_hash).run();
}

void SqliteAccountStore::delete_family(int64_t family) {
  if (family == 0) return;
  begin();
  prepare("DELETE FROM sessions WHERE family = ?").integer(1, family).run();
  prepare("DELETE FROM refresh_tokens WHERE family = ?").integer(1, family).run();
}

void SqliteAccountStore::put_reset(int64_t id, const ResetRecord& reset, const OutboxMail& mail, int64_t now_s) {
  begin();
  prepare("INSERT OR REPLACE INTO reset_codes(account_id, code_hash, expires_at, tries_left) VALUES(?, ?, ?, ?)")
      .integer(1, id)
      .blob(2, reset.code_hash)
      .integer(3, reset.expires_s)
      .integer(4, reset.tries_left)
      .run();
  prepare("INSERT INTO outbox(recipient, subject, message, created_at) VALUES(?, ?, ?, ?)")
      .text(1, mail.recipient)
      .text(2, mail.subject)
      .text(3, mail.body)
      .integer(4, now_s)
      .run();
}

std::optional<ResetRecord> SqliteAccountStore::find_reset(int64_t id, int64_t now_s) {
  auto& s = prepare(
                "SELECT code_hash, expires_at, tries_left FROM reset_codes WHERE account_id = ? AND expires_at > ? "
                "AND tries_left > 0")
                .integer(1, id)
                .integer(2, now_s);
  std::optional<ResetRecord> out;
  if (s.step()) out = ResetRecord{s.column_text(0), s.column_int(1), int32_t(s.column_int(2))};
  s.done();
  return out;
}

void SqliteAccountStore::set_reset_tries(int64_t id, int32_t tries_left) {
  begin();
  prepare("UPDATE reset_codes SET tries_left = ? WHERE account_id = ?").integer(1, tries_left).integer(2, id).run();
}

void SqliteAccountStore::delete_reset(int64_t id) {
  begin();
  prepare("DELETE FROM reset_codes WHERE account_id = ?").integer(1, id).run();
}

std::optional<OutboxRow> SqliteAccountStore::next_outbox(int64_t now_ms, uint32_t max_attempts) {
  auto& s = prepare(
                "SELECT id, recipient, subject, message, attempts FROM outbox WHERE retry_at_ms <= ? AND attempts < ? "
                "ORDER BY retry_at_ms, id LIMIT 1")
                .integer(1, now_ms)
                .integer(2, max_attempts);
  std::optional<OutboxRow> out;
  if (s.step())
    out = OutboxRow{s.column_int(0), {s.column_text(1), s.column_text(2), s.column_text(3)}, uint32_t(s.column_int(4))};
  s.done();
  return out;
}

void SqliteAccountStore::delete_outbox(int64_t row_id) {
  begin();
  prepare("DELETE FROM outbox WHERE id = ?").integer(1, row_id).run();
}

void SqliteAccountStore::postpone_outbox(int64_t row_id, uint32_t attempts, int64_t retry_at_ms) {
  begin();
  prepare("UPDATE outbox SET attempts = ?, retry_at_ms = ? WHERE id = ?")
      .integer(1, attempts)
      .integer(2, retry_at_ms)
      .integer(3, row_id)
      .run();
}

void SqliteAccountStore::purge_expired(int64_t now_s) {
  begin();
  prepare("DELETE FROM sessions WHERE expires_at <= ?").integer(1, now_s).run();
  prepare("DELETE FROM reset_codes WHERE expires_at <= ?").integer(1, now_s).run();
  prepare("DELETE FROM refresh_tokens WHERE expires_at <= ?").integer(1, now_s).run();
}

int64_t SqliteAccountStore::outbox_size() {
  auto& s = prepare("SELECT count(*) FROM outbox");
  // count(*) yields one row even for an empty table.
  const int64_t n = s.step() ? s.column_int(0) : 0;
  s.done();
  return n;
}

}  // namespace rf::accounts
