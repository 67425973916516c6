#include "postgres_login_failures.h"

#include <algorithm>

namespace rf::accounts {

using P = PgParam;

PostgresLoginFailures::PostgresLoginFailures(std::shared_ptr<PgPool> pool, ThrottleSettings settings)
    : pool_(std::move(pool)), settings_(settings), rules_(settings) {}

int64_t PostgresLoginFailures::wait_ms(const std::string& account, const std::string& address, int64_t now_ms) {
  PgPool::Lease c = pool_->acquire();
  PgResult r = c->run("SELECT failures, last_ms FROM login_failures WHERE pair_key = $1",
                      {P::text(LoginThrottle::key_of(account, address))});
  if (r.rows() == 0) return 0;
  const int64_t last = r.integer(0, 1);
  if (now_ms - last >= int64_t(settings_.forget_after_ms)) return 0;
  return std::max<int64_t>(0, last + rules_.wait_after(uint32_t(r.integer(0, 0))) - now_ms);
}

void PostgresLoginFailures::attempted(const std::string& account, const std::string& address, int64_t now_ms) {
  if (settings_.max_pairs == 0) return;
  PgPool::Lease c = pool_->acquire();
  // A pair quiet for the forget time starts again at one, as in memory.
  c->run(
      "INSERT INTO login_failures(pair_key, failures, last_ms) VALUES($1, 1, $2) ON CONFLICT (pair_key) DO UPDATE "
      "SET failures = CASE WHEN $2 - login_failures.last_ms >= $3 THEN 1 ELSE login_failures.failures + 1 END, "
      "last_ms = $2",
      {P::text(LoginThrottle::key_of(account, address)), P::integer(now_ms), P::integer(settings_.forget_after_ms)});
}

void PostgresLoginFailures::withdrawn(const std::string& account, const std::string& address) {
  PgPool::Lease c = pool_->acquire();
  c->run("UPDATE login_failures SET failures = failures - 1 WHERE pair_key = $1 AND failures > 0",
         {P::text(LoginThrottle::key_of(account, address))});
}

void PostgresLoginFailures::succeeded(const std::string& account, const std::string& address) {
  PgPool::Lease c = pool_->acquire();
  c->run("DELETE FROM login_failures WHERE pair_key = $1", {P::text(LoginThrottle::key_of(account, address))});
}

void PostgresLoginFailures::forget_quiet(int64_t now_ms) {
  PgPool::Lease c = pool_->acquire();
  c->run("DELETE FROM login_failures WHERE last_ms <= $1", {P::integer(now_ms - int64_t(settings_.forget_after_ms))});
  // Past the bound, the pairs untouched the longest go first, as in memory.
  c->run(
      "DELETE FROM login_failures WHERE pair_key IN (SELECT pair_key FROM login_failures ORDER BY last_ms DESC "
      "OFFSET $1)",
      {P::integer(int64_t(settings_.max_pairs))});
}

}  // namespace rf::accounts
