#include "login_throttle.h"

#include <algorithm>

namespace rf::accounts {

std::string LoginThrottle::key_of(const std::string& account, const std::string& address) {
  // Length-prefixed, so that no name and address can be read as another pair.
  return std::to_string(account.size()) + ":" + account + address;
}

int64_t LoginThrottle::wait_after(uint32_t failures) const {
  if (failures <= settings_.free_failures) return 0;
  const uint32_t doublings = std::min<uint32_t>(failures - settings_.free_failures - 1, 40);
  const int64_t wait = int64_t(settings_.first_wait_ms) << doublings;
  return std::min<int64_t>(wait, settings_.max_wait_ms);
}

LoginThrottle::Order::iterator LoginThrottle::find(const std::string& key, int64_t now_ms) {
  const auto it = pairs_.find(key);
  if (it == pairs_.end()) return order_.end();
  if (now_ms - it->second->last_ms >= int64_t(settings_.forget_after_ms)) {
    order_.erase(it->second);
    pairs_.erase(it);
    return order_.end();
  }
  return it->second;
}

int64_t LoginThrottle::wait_ms(const std::string& account, const std::string& address, int64_t now_ms) {
  const auto it = find(key_of(account, address), now_ms);
  if (it == order_.end()) return 0;
  return std::max<int64_t>(0, it->last_ms + wait_after(it->failures) - now_ms);
}

void LoginThrottle::attempted(const std::string& account, const std::string& address, int64_t now_ms) {
  const std::string key = key_of(account, address);
  auto it = find(key, now_ms);
  if (it == order_.end()) {
    if (settings_.max_pairs == 0) return;
    while (pairs_.size() >= settings_.max_pairs) {
      pairs_.erase(order_.back().key);
      order_.pop_back();
    }
    order_.push_front(Pair{key, 0, now_ms});
    it = order_.begin();
    pairs_[key] = it;
  } else {
    order_.splice(order_.begin(), order_, it);
  }
  ++it->failures;
  it->last_ms = now_ms;
}

void LoginThrottle::withdrawn(const std::string& account, const std::string& address) {
  const auto it = pairs_.find(key_of(account, address));
  if (it != pairs_.end() && it->second->failures > 0) --it->second->failures;
}

void LoginThrottle::succeeded(const std::string& account, const std::string& address) {
  const auto it = pairs_.find(key_of(account, address));
  if (it == pairs_.end()) return;
  order_.erase(it->second);
  pairs_.erase(it);
}

}  // namespace rf::accounts
