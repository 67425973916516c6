#include "postgres_account_store.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace rf::accounts {
namespace {

struct Migration {
  const char* name;
  const char* sql;
};

// migrations/postgres/*.sql in name order, built in (CMakeLists.txt writes this file).
const Migration kMigrations[] = {
#include "postgres_migrations.inc"
};

// Any fixed number: instances that start together take turns at the schema.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7264616363)";

bool same_hash(const std::string& stored, const std::string& given) {
  return stored.size() == given.size() && sodium_memcmp(stored.data(), given.data(), given.size()) == 0;
}

// A text[] literal; every element quoted, so no key can be read as more than one.
std::string text_array(const CustomData& entries) {
  std::string out = "{";
  for (const auto& [key, value] : entries) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (const char c : key) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

std::string int_array(const CustomData& entries) {
  std::string out = "{";
  for (const auto& [key, value] : entries) out += (out.size() > 1 ? "," : "") + std::to_string(value);
  return out + "}";
}

using P = PgParam;

}  // namespace

int postgres_schema_version() { return int(std::size(kMigrations)); }

void migrate_postgres(PgConnection& c) {
  const int known = postgres_schema_version();
  c.exec("BEGIN");
  try {
    c.exec(kMigrationLock);
    c.exec("CREATE TABLE IF NOT EXISTS ringfire_schema(version INTEGER NOT NULL)");
    PgResult r = c.run("SELECT version FROM ringfire_schema");
    int version = r.rows() > 0 ? int(r.integer(0, 0)) : 0;
    if (r.rows() == 0) c.exec("INSERT INTO ringfire_schema(version) VALUES(0)");
    if (version > known)
      throw StoreError("the database was written by a newer service (schema " + std::to_string(version) +
                       ", this one knows " + std::to_string(known) + "); it was not changed");
    for (; version < known; ++version) {
      try {
        c.exec(kMigrations[version].sql);
      } catch (const StoreError& e) {
        throw StoreError(std::string("schema step ") + kMigrations[version].name + ": " + e.what());
      }
    }
    c.run("UPDATE ringfire_schema SET version = $1", {P::integer(known)});
    c.exec("COMMIT");
  } catch (...) {
    try {
      c.exec("ROLLBACK");
    } catch (const StoreError&) {
    }
    throw;
  }
}

PostgresAccountStore::PostgresAccountStore(std::shared_ptr<PgPool> pool, bool migrate) : pool_(std::move(pool)) {
  if (migrate) {
    PgPool::Lease c = pool_->acquire();
    migrate_postgres(*c);
  }
}

PostgresAccountStore::~PostgresAccountStore() {
  try {
    finish_commits();
    commit();
  } catch (const StoreError&) {
  }
}

PgResult PostgresAccountStore::read(const std::string& sql, const std::vector<PgParam>& params) {
  if (batch_) return (*batch_)->run(sql, params);
  PgPool::Lease c = pool_->acquire();
  return c->run(sql, params);
}

PgResult PostgresAccountStore::write(const std::string& sql, const std::vector<PgParam>& params) {
  if (batch_) return (*batch_)->run(sql, params);
  batch_.emplace(pool_->acquire());
  return (*batch_)->begin_and_run(sql, params);
}

void PostgresAccountStore::commit() {
  if (!batch_) return;
  std::optional<PgPool::Lease> c = std::move(batch_);
  batch_.reset();
  (*c)->exec("COMMIT");  // on failure the lease goes back and is rolled back or dropped
}

struct PostgresAccountStore::InFlight {
  PgPool::Lease connection;
  boost::asio::posix::stream_descriptor socket;
  Committed done;
  std::string error;
  bool finished = false;
};

bool PostgresAccountStore::collect(InFlight& c, bool wait) {
  PGconn* conn = c.connection->raw();
  if (!wait && PQconsumeInput(conn) != 1) {
    c.error = std::string("store: commit failed: ") + PQerrorMessage(conn);
    return true;
  }
  while (wait || PQisBusy(conn) == 0) {
    PGresult* r = PQgetResult(conn);
    if (!r) return true;
    if (PQresultStatus(r) != PGRES_COMMAND_OK && c.error.empty()) {
      const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
      c.error = std::string("store: commit failed: ") + (primary ? primary : PQerrorMessage(conn));
    }
    PQclear(r);
  }
  return false;
}

void PostgresAccountStore::watch(std::shared_ptr<InFlight> c) {
  c->socket.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                       [this, c](const boost::system::error_code& ec) {
                         if (c->finished) return;
                         if (ec) c->error = "store: commit failed: " + ec.message();
                         if (ec || collect(*c, false))
                           complete(c);
                         else
                           watch(c);
                       });
}

void PostgresAccountStore::complete(const std::shared_ptr<InFlight>& c) {
  c->finished = true;
  in_flight_.remove(c);
  boost::system::error_code ignored;
  c->socket.cancel(ignored);
  c->socket.close(ignored);
  const Committed done = std::move(c->done);
  const std::string error = c->error;
  // The connection goes back to the pool before the answers: they may start the next batch.
  c->connection.release();
  done(error);
}

void PostgresAccountStore::commit_then(Committed done) {
  if (!batch_) return done({});
  if (!io_ || in_flight_.size() >= max_in_flight_) return AccountStore::commit_then(std::move(done));
  PgConnection& conn = **batch_;
  const int fd = ::dup(PQsocket(conn.raw()));
  if (fd < 0 || PQsendQuery(conn.raw(), "COMMIT") != 1) {
    if (fd >= 0) ::close(fd);
    return AccountStore::commit_then(std::move(done));  // reports the failure as the plain commit does
  }
  auto c = std::make_shared<InFlight>(InFlight{std::move(*batch_), boost::asio::posix::stream_descriptor(*io_, fd),
                                               std::move(done), {}, false});
  batch_.reset();
  in_flight_.push_back(c);
  watch(c);
}

void PostgresAccountStore::finish_commits() {
  while (!in_flight_.empty()) {
    const std::shared_ptr<InFlight> c = in_flight_.front();
    collect(*c, true);
    complete(c);
  }
}

void PostgresAccountStore::rollback() {
  if (!batch_) return;
  lost_batch_ = true;
  std::optional<PgPool::Lease> c = std::move(batch_);
  batch_.reset();
  try {
    (*c)->exec("ROLLBACK");
  } catch (const StoreError&) {
  }
}

StoreResult PostgresAccountStore::create_account(const std::string& name, const std::string& name_key,
                                                 const std::string& email, const std::string& hash, int64_t now_s,
                                                 int64_t& id) {
  // A taken name must not end the batch's transaction, as a failed INSERT would: no row instead.
  PgResult r = write(
      "INSERT INTO accounts(name, name_key, email, password_hash, created_at) VALUES($1, $2, $3, $4, $5) "
      "ON CONFLICT (name_key) DO NOTHING RETURNING id",
      {P::text(name), P::text(name_key), P::text(email), P::text(hash), P::integer(now_s)});
  if (r.rows() == 0) return StoreResult::Taken;
  id = r.integer(0, 0);
  return StoreResult::Ok;
}

namespace {

std::optional<AccountRecord> account_of(const PgResult& r) {
  if (r.rows() == 0) return std::nullopt;
  return AccountRecord{r.integer(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3)};
}

}  // namespace

std::optional<AccountRecord> PostgresAccountStore::find_by_key(const std::string& name_key) {
  return account_of(read("SELECT id, name, email, password_hash FROM accounts WHERE name_key = $1", {P::text(name_key)}));
}

std::optional<AccountRecord> PostgresAccountStore::find_by_id(int64_t id) {
  return account_of(read("SELECT id, name, email, password_hash FROM accounts WHERE id = $1", {P::integer(id)}));
}

void PostgresAccountStore::set_password_hash(int64_t id, const std::string& hash) {
  write("UPDATE accounts SET password_hash = $1 WHERE id = $2", {P::text(hash), P::integer(id)});
}

CustomData PostgresAccountStore::read_data(int64_t id) {
  PgResult r = read("SELECT key, value FROM account_data WHERE account_id = $1", {P::integer(id)});
  CustomData out;
  for (int i = 0; i < r.rows(); ++i) out[r.text(i, 0)] = int32_t(r.integer(i, 1));
  return out;
}

std::optional<AccountStore::AccountWithData> PostgresAccountStore::find_with_data(int64_t id) {
  PgResult r = read(
      "SELECT a.id, a.name, a.email, a.password_hash, d.key, d.value FROM accounts a "
      "LEFT JOIN account_data d ON d.account_id = a.id WHERE a.id = $1",
      {P::integer(id)});
  std::optional<AccountRecord> a = account_of(r);
  if (!a) return std::nullopt;
  AccountWithData out{std::move(*a), {}};
  for (int i = 0; i < r.rows(); ++i)
    if (!r.null(i, 4)) out.data[r.text(i, 4)] = int32_t(r.integer(i, 5));
  return out;
}

StoreResult PostgresAccountStore::merge_data(int64_t id, const CustomData& entries, size_t max_entries) {
  if (entries.empty()) return StoreResult::Ok;
  // One call (migrations/postgres/0003): the account's row is locked before the entries are
  // counted, so merges of one account from several instances take turns and none is lost.
  PgResult r = write("SELECT rf_merge_data($1, $2::text[], $3::int[], $4)",
                     {P::integer(id), P::text(text_array(entries)), P::text(int_array(entries)),
                      P::integer(int64_t(std::min<size_t>(max_entries, INT32_MAX)))});
  // NULL: the account is gone, which the caller finds out next.
  return r.rows() > 0 && r.text(0, 0) == "f" ? StoreResult::TooManyEntries : StoreResult::Ok;
}

void PostgresAccountStore::put_session(const std::string& token_hash, int64_t id, int64_t family, int64_t expires_s) {
  write("INSERT INTO sessions(token_hash, account_id, family, expires_at) VALUES($1, $2, $3, $4)",
        {P::bytes(token_hash), P::integer(id), P::integer(family), P::integer(expires_s)});
}

std::optional<SessionRecord> PostgresAccountStore::find_session(const std::string& token_hash, int64_t now_s) {
  PgResult r = read("SELECT account_id, family, token_hash FROM sessions WHERE token_hash = $1 AND expires_at > $2",
                    {P::bytes(token_hash), P::integer(now_s)});
  if (r.rows() == 0 || !same_hash(r.bytes(0, 2), token_hash)) return std::nullopt;
  return SessionRecord{r.integer(0, 0), r.integer(0, 1)};
}

void PostgresAccountStore::delete_session(const std::string& token_hash) {
  write("DELETE FROM sessions WHERE token_hash = $1", {P::bytes(token_hash)});
}

void PostgresAccountStore::delete_sessions_of(int64_t id) {
  write("DELETE FROM sessions WHERE account_id = $1", {P::integer(id)});
  write("DELETE FROM refresh_tokens WHERE account_id = $1", {P::integer(id)});
}

void PostgresAccountStore::put_refresh(const std::string& token_hash, int64_t id, int64_t family, int64_t expires_s) {
  write("INSERT INTO refresh_tokens(token_hash, account_id, family, expires_at) VALUES($1, $2, $3, $4)",
        {P::bytes(token_hash), P::integer(id), P::integer(family), P::integer(expires_s)});
}

std::optional<RefreshRecord> PostgresAccountStore::find_refresh(const std::string& token_hash, int64_t now_s) {
  PgResult r = read(
      "SELECT account_id, family, spent, token_hash FROM refresh_tokens WHERE token_hash = $1 AND expires_at > $2",
      {P::bytes(token_hash), P::integer(now_s)});
  if (r.rows() == 0 || !same_hash(r.bytes(0, 3), token_hash)) return std::nullopt;
  return RefreshRecord{r.integer(0, 0), r.integer(0, 1), r.text(0, 2) == "t"};
}

void PostgresAccountStore::spend_refresh(const std::string& token_hash) {
  write("UPDATE refresh_tokens SET spent = true WHERE token_hash = $1", {P::bytes(token_hash)});
}

void PostgresAccountStore::delete_family(int64_t family) {
  if (family == 0) return;
  write("DELETE FROM sessions WHERE family = $1", {P::integer(family)});
  write("DELETE FROM refresh_tokens WHERE family = $1", {P::integer(family)});
}

void PostgresAccountStore::put_reset(int64_t id, const ResetRecord& reset, const OutboxMail& mail, int64_t now_s) {
  write(
      "INSERT INTO reset_codes(account_id, code_hash, expires_at, tries_left) VALUES($1, $2, $3, $4) "
      "ON CONFLICT (account_id) DO UPDATE SET code_hash = excluded.code_hash, expires_at = excluded.expires_at, "
      "tries_left = excluded.tries_left",
      {P::integer(id), P::bytes(reset.code_hash), P::integer(reset.expires_s), P::integer(reset.tries_left)});
  write("INSERT INTO outbox(recipient, subject, message, created_at) VALUES($1, $2, $3, $4)",
        {P::text(mail.recipient), P::text(mail.subject), P::text(mail.body), P::integer(now_s)});
}

std::optional<ResetRecord> PostgresAccountStore::find_reset(int64_t id, int64_t now_s) {
  PgResult r = read(
      "SELECT code_hash, expires_at, tries_left FROM reset_codes WHERE account_id = $1 AND expires_at > $2 "
      "AND tries_left > 0",
      {P::integer(id), P::integer(now_s)});
  if (r.rows() == 0) return std::nullopt;
  return ResetRecord{r.bytes(0, 0), r.integer(0, 1), int32_t(r.integer(0, 2))};
}

void PostgresAccountStore::set_reset_tries(int64_t id, int32_t tries_left) {
  write("UPDATE reset_codes SET tries_left = $1 WHERE account_id = $2", {P::integer(tries_left), P::integer(id)});
}

void PostgresAccountStore::delete_reset(int64_t id) {
  write("DELETE FROM reset_codes WHERE account_id = $1", {P::integer(id)});
}

std::optional<OutboxRow> PostgresAccountStore::next_outbox(int64_t now_ms, uint32_t max_attempts) {
  // A claim of its own, committed at once on its own connection: it sees only committed rows (a
  // code leaves only once its reset is durable), and SKIP LOCKED lets instances claim side by side.
  PgPool::Lease c = pool_->acquire();
  PgResult r = c->run(
      "UPDATE outbox SET retry_at_ms = $3 WHERE id = (SELECT id FROM outbox WHERE retry_at_ms <= $1 AND attempts < $2 "
      "ORDER BY retry_at_ms, id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id, recipient, subject, message, attempts",
      {P::integer(now_ms), P::integer(max_attempts), P::integer(now_ms + kOutboxClaimMs)});
  if (r.rows() == 0) return std::nullopt;
  return OutboxRow{r.integer(0, 0), {r.text(0, 1), r.text(0, 2), r.text(0, 3)}, uint32_t(r.integer(0, 4))};
}

void PostgresAccountStore::delete_outbox(int64_t row_id) {
  write("DELETE FROM outbox WHERE id = $1", {P::integer(row_id)});
}

void PostgresAccountStore::postpone_outbox(int64_t row_id, uint32_t attempts, int64_t retry_at_ms) {
  write("UPDATE outbox SET attempts = $1, retry_at_ms = $2 WHERE id = $3",
        {P::integer(attempts), P::integer(retry_at_ms), P::integer(row_id)});
}

void PostgresAccountStore::purge_expired(int64_t now_s) {
  write("DELETE FROM sessions WHERE expires_at <= $1", {P::integer(now_s)});
  write("DELETE FROM reset_codes WHERE expires_at <= $1", {P::integer(now_s)});
  write("DELETE FROM refresh_tokens WHERE expires_at <= $1", {P::integer(now_s)});
}

}  // namespace rf::accounts
