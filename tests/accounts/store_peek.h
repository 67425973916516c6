#pragma once
// A test's own look into its store (a SQLite file or a PostgreSQL URL, as temp_db() gave it), for
// what the API does not show (the outbox, its tries) or cannot write (rows an older service left).
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "store_location.h"

namespace rf::test {

// The first column of the first row, as text; none when there is no row or it failed.
inline std::optional<std::string> store_query(const std::string& db, const std::string& sql) {
  std::optional<std::string> out;
  if (accounts::is_postgres_url(db)) {
    PGconn* c = PQconnectdb(db.c_str());
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, sql.c_str());
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
      PQclear(r);
    }
    PQfinish(c);
    return out;
  }
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      out = text ? text : "";
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(h);
  return out;
}

// A number read the same way; -1 when it cannot be read.
inline int64_t peek_int(const std::string& db, const std::string& sql) {
  const auto v = store_query(db, sql);
  return v ? std::strtoll(v->c_str(), nullptr, 10) : -1;
}

// Runs statements that change the store; false with `error` set when they failed.
inline bool store_execute(const std::string& db, const std::string& sql, std::string& error) {
  if (accounts::is_postgres_url(db)) {
    PGconn* c = PQconnectdb(db.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, sql.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      PQclear(r);
    }
    if (!ok) error = PQerrorMessage(c);
    PQfinish(c);
    return ok;
  }
  sqlite3* h = nullptr;
  bool ok = sqlite3_open(db.c_str(), &h) == SQLITE_OK &&
            sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) error = sqlite3_errmsg(h);
  sqlite3_close(h);
  return ok;
}

}  // namespace rf::test
