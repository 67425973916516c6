#pragma once
// The failed-login waits in PostgreSQL, shared by every instance on the database: a guesser who
// moves to another instance finds the same wait. Each change is one statement committed at once
// on its own leased connection (not in the request batch), so the other instances see an attempt
// as soon as it goes to the hasher; the count is raised in the database itself, so two instances
// counting one pair at once both count. Quiet pairs are forgotten by forget_quiet().
#include <memory>

#include "login_failures.h"
#include "login_throttle.h"
#include "pg_pool.h"

namespace rf::accounts {

class PostgresLoginFailures : public LoginFailures {
 public:
  PostgresLoginFailures(std::shared_ptr<PgPool> pool, ThrottleSettings settings);

  int64_t wait_ms(const std::string& account, const std::string& address, int64_t now_ms) override;
  void attempted(const std::string& account, const std::string& address, int64_t now_ms) override;
  void withdrawn(const std::string& account, const std::string& address) override;
  void succeeded(const std::string& account, const std::string& address) override;
  void forget_quiet(int64_t now_ms) override;

 private:
  std::shared_ptr<PgPool> pool_;
  ThrottleSettings settings_;
  LoginThrottle rules_;  // for its wait_after() only
};

}  // namespace rf::accounts
