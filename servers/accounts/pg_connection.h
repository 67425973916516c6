#pragma once
// One libpq connection to PostgreSQL: every statement is prepared once per connection (by its
// SQL text) and run with bound parameters, never with values spliced into the text. Errors
// throw StoreError with PostgreSQL's primary message only (no detail line, which can quote row
// values), and a connection that broke says so, so the pool drops it instead of reusing it.
#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "account_store.h"

namespace rf::accounts {

// A bound parameter: text (numbers as decimal text) or raw bytes (bytea, sent in binary).
struct PgParam {
  std::string value;
  bool binary = false;
  static PgParam text(std::string v) { return {std::move(v), false}; }
  static PgParam bytes(std::string v) { return {std::move(v), true}; }
  static PgParam integer(int64_t v) { return {std::to_string(v), false}; }
};

class PgResult {
 public:
  explicit PgResult(PGresult* r) : r_(r, PQclear) {}
  int rows() const { return PQntuples(r_.get()); }
  bool null(int row, int col) const { return PQgetisnull(r_.get(), row, col) != 0; }
  std::string text(int row, int col) const;
  int64_t integer(int row, int col) const;
  // A bytea column (sent as text: `\x` and hex digits).
  std::string bytes(int row, int col) const;
  int64_t affected() const;

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> r_;
};

struct PgSettings {
  std::string conninfo;                  // a postgres:// URL or key=value words; holds the password, never logged
  uint32_t pool_size = 4;                // connections per service instance
  uint32_t statement_timeout_ms = 5000;  // a statement (or lock wait) longer than this fails, and its batch with it
  uint32_t connect_timeout_s = 5;
  uint32_t acquire_timeout_ms = 5000;    // the wait for a free connection of the pool
  // Commits wait for the disk (what an answer promises). Off only for state that may be forgotten
  // in a database crash, such as failed-login counts: still seen by others at once, just not flushed.
  bool wait_for_disk = true;
};

class PgConnection {
 public:
  // Connects and sets the session's timeouts; throws StoreError when it cannot.
  explicit PgConnection(const PgSettings& settings);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // A statement without parameters (BEGIN, COMMIT, schema text); several separated by ';' are fine.
  void exec(const std::string& sql);
  // The prepared statement of `sql` with `params` bound to $1, $2...
  PgResult run(const std::string& sql, const std::vector<PgParam>& params = {});
  // BEGIN and then the statement, sent together (one round trip, not two): a batch's first write.
  PgResult begin_and_run(const std::string& sql, const std::vector<PgParam>& params);
  // False once the connection broke (the server went away): the pool drops it.
  bool healthy() const;
  // For a statement sent without waiting (a background COMMIT).
  PGconn* raw() const { return conn_; }
  // Whether the session is inside a transaction block (a failed one included).
  bool in_transaction() const;

 private:
  [[noreturn]] void fail(PGresult* r, const char* what);
  // The prepared statement's name, preparing it on first use.
  const std::string& statement(const std::string& sql);

  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;  // SQL text -> statement name
};

}  // namespace rf::accounts
