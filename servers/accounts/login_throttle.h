#pragma once
// Growing waits between failed logins, per (account name, address) pair: the first few failures
// are free, then each one doubles the pair's wait up to a cap. Keyed on the pair, so that an
// attacker's guesses slow down only the attacker: the owner from another address, or with the
// right password once the wait is over, still gets in. An attempt counts as a failure from the
// moment it is sent to the hasher (so parallel guesses cannot slip past the wait) until it
// succeeds. Bounded: past `max_pairs` the pair untouched the longest is forgotten.
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "account_settings.h"
#include "login_failures.h"

namespace rf::accounts {

class LoginThrottle : public LoginFailures {
 public:
  explicit LoginThrottle(ThrottleSettings settings) : settings_(settings) {}

  // Milliseconds the pair must still wait before its next attempt (0: it may try now).
  int64_t wait_ms(const std::string& account, const std::string& address, int64_t now_ms) override;
  // An attempt of the pair went to the hasher: counted as failed until succeeded() says otherwise.
  void attempted(const std::string& account, const std::string& address, int64_t now_ms) override;
  // An attempt that never reached the hasher after all (the queue was full).
  void withdrawn(const std::string& account, const std::string& address) override;
  // The right password: the pair starts afresh.
  void succeeded(const std::string& account, const std::string& address) override;
  size_t tracked() const { return pairs_.size(); }
  // The wait that `failures` failures in a row earn.
  int64_t wait_after(uint32_t failures) const;
  // The pair's one key (also the shared table's).
  static std::string key_of(const std::string& account, const std::string& address);

 private:
  struct Pair {
    std::string key;
    uint32_t failures = 0;
    int64_t last_ms = 0;
  };
  using Order = std::list<Pair>;  // most recently touched first
  Order::iterator find(const std::string& key, int64_t now_ms);

  ThrottleSettings settings_;
  Order order_;
  std::unordered_map<std::string, Order::iterator> pairs_;
};

}  // namespace rf::accounts
