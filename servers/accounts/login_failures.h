#pragma once
// What the login handling asks of the failed-login waits (login_throttle.h has the rules): kept in
// this process's memory for one instance, or in the shared database (postgres_login_failures.h)
// so that every instance on it sees the same waits.
#include <cstdint>
#include <string>

namespace rf::accounts {

class LoginFailures {
 public:
  virtual ~LoginFailures() = default;
  // Milliseconds the (name, address) pair must still wait before its next attempt (0: it may try now).
  virtual int64_t wait_ms(const std::string& account, const std::string& address, int64_t now_ms) = 0;
  // An attempt of the pair went to the hasher: counted as failed until succeeded() says otherwise.
  virtual void attempted(const std::string& account, const std::string& address, int64_t now_ms) = 0;
  // An attempt that never reached the hasher after all (the queue was full).
  virtual void withdrawn(const std::string& account, const std::string& address) = 0;
  // The right password: the pair starts afresh.
  virtual void succeeded(const std::string& account, const std::string& address) = 0;
  // Forgets pairs quiet for long enough (the periodic maintenance); memory needs no help.
  virtual void forget_quiet(int64_t /*now_ms*/) {}
};

}  // namespace rf::accounts
