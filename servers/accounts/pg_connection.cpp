#include "pg_connection.h"

#include <algorithm>
#include <cstdlib>

namespace rf::accounts {

std::string PgResult::text(int row, int col) const {
  return std::string(PQgetvalue(r_.get(), row, col), size_t(PQgetlength(r_.get(), row, col)));
}

int64_t PgResult::integer(int row, int col) const { return std::strtoll(PQgetvalue(r_.get(), row, col), nullptr, 10); }

std::string PgResult::bytes(int row, int col) const {
  size_t n = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r_.get(), row, col)), &n);
  if (!raw) throw StoreError("store: out of memory");
  std::string out(reinterpret_cast<char*>(raw), n);
  PQfreemem(raw);
  return out;
}

int64_t PgResult::affected() const {
  const char* n = PQcmdTuples(r_.get());
  return n && *n ? std::strtoll(n, nullptr, 10) : 0;
}

PgConnection::PgConnection(const PgSettings& settings) {
  // Defaults first, the operator's words last: theirs win. The connection text is expanded by
  // libpq itself (dbname with expand_dbname), so URLs and key=value words both work.
  const std::string timeout = std::to_string(settings.connect_timeout_s);
  // A database host that vanished from the network (no answer, no reset) must not hold the request
  // thread for ever: TCP keepalives and a user timeout end such a connection within seconds.
  const std::string user_timeout = std::to_string(std::max<uint32_t>(settings.statement_timeout_ms, 1000) * 2);
  const char* keys[] = {"application_name", "connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "tcp_user_timeout", "dbname", nullptr};
  const char* values[] = {"ringfire-accounts", timeout.c_str(), "1", "5", "2", "3", user_timeout.c_str(),
                          settings.conninfo.c_str(), nullptr};
  conn_ = PQconnectdbParams(keys, values, 1);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    PQfinish(conn_);
    conn_ = nullptr;
    throw StoreError("cannot connect to PostgreSQL: " + why);
  }
  // The server's notices (a step that found its table already there) are not the service's log.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  const std::string ms = std::to_string(settings.statement_timeout_ms);
  // A lock held by another instance's open batch is waited for no longer than a statement; an
  // idle transaction left by a stuck process is ended by the server.
  exec("SET statement_timeout = " + ms + "; SET lock_timeout = " + ms +
       "; SET idle_in_transaction_session_timeout = 60000; SET synchronous_commit = " +
       (settings.wait_for_disk ? "on" : "off") + "; SET client_encoding = 'UTF8'");
}

PgConnection::~PgConnection() { PQfinish(conn_); }

bool PgConnection::healthy() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

bool PgConnection::in_transaction() const {
  const PGTransactionStatusType t = PQtransactionStatus(conn_);
  return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

void PgConnection::fail(PGresult* r, const char* what) {
  std::string why;
  if (r) {
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    if (primary) why = primary;
    if (state) why += std::string(" (SQLSTATE ") + state + ")";
    PQclear(r);
  }
  if (why.empty()) {
    why = conn_ ? PQerrorMessage(conn_) : "no connection";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  }
  throw StoreError(std::string("store: ") + what + ": " + why);
}

void PgConnection::exec(const std::string& sql) {
  PGresult* r = PQexec(conn_, sql.c_str());
  const ExecStatusType s = PQresultStatus(r);
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) fail(r, "statement failed");
  PQclear(r);
}

const std::string& PgConnection::statement(const std::string& sql) {
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    const std::string name = "rf" + std::to_string(prepared_.size());
    PGresult* r = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) fail(r, "prepare failed");
    PQclear(r);
    it = prepared_.emplace(sql, name).first;
  }
  return it->second;
}

namespace {

struct Bound {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  explicit Bound(const std::vector<PgParam>& params) {
    for (const PgParam& p : params) {
      values.push_back(p.value.data());
      lengths.push_back(int(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
  }
};

bool succeeded(PGresult* r) {
  const ExecStatusType s = PQresultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

}  // namespace

PgResult PgConnection::run(const std::string& sql, const std::vector<PgParam>& params) {
  const std::string& name = statement(sql);
  const Bound b(params);
  PGresult* r = PQexecPrepared(conn_, name.c_str(), int(params.size()), b.values.data(), b.lengths.data(),
                               b.formats.data(), 0);
  if (!succeeded(r)) fail(r, "statement failed");
  return PgResult(r);
}

PgResult PgConnection::begin_and_run(const std::string& sql, const std::vector<PgParam>& params) {
  const std::string& name = statement(sql);
  const Bound b(params);
  if (PQenterPipelineMode(conn_) != 1) fail(nullptr, "pipeline");
  const bool sent = PQsendQueryParams(conn_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                    PQsendQueryPrepared(conn_, name.c_str(), int(params.size()), b.values.data(), b.lengths.data(),
                                        b.formats.data(), 0) == 1 &&
                    PQpipelineSync(conn_) == 1;
  // Every result up to the sync is read, whatever happened, so the connection leaves the pipeline
  // clean: BEGIN's, the statement's (aborted when BEGIN failed), then the sync.
  PGresult* begin = nullptr;
  PGresult* result = nullptr;
  int seen = 0, nulls = 0;
  while (sent && nulls < 3) {
    PGresult* r = PQgetResult(conn_);
    if (!r) {
      if (!healthy()) break;
      ++nulls;
      continue;
    }
    nulls = 0;
    if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      break;
    }
    if (seen == 0)
      begin = r;
    else if (seen == 1)
      result = r;
    else
      PQclear(r);
    ++seen;
  }
  PQexitPipelineMode(conn_);
  if (!sent || !begin || !succeeded(begin)) {
    PQclear(result);
    fail(begin, "BEGIN failed");
  }
  PQclear(begin);
  if (!result || !succeeded(result)) fail(result, "statement failed");
  return PgResult(result);
}

}  // namespace rf::accounts
