#pragma once
// A rate limit per source address, in a table of bounded size: an address quiet long enough to have
// its whole allowance back is forgotten, and while the table is full of busy addresses a new one is
// refused rather than tracked.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "token_bucket.h"

namespace rf::relay {

class AddressRates {
 public:
  AddressRates(uint32_t per_second, uint32_t burst, size_t max_addresses = 65536)
      : per_second_(std::max<uint32_t>(per_second, 1)), burst_(burst), max_addresses_(max_addresses) {}

  // Takes one unit from the address's allowance; false when it has none left.
  [[nodiscard]] bool take(const std::string& address, uint64_t now_ms) {
    auto it = rates_.find(address);
    if (it == rates_.end()) {
      if (rates_.size() >= max_addresses_) prune(now_ms);
      if (rates_.size() >= max_addresses_) return false;
      it = rates_.emplace(address, Entry{TokenBucket(per_second_, burst_), now_ms}).first;
    }
    it->second.last_ms = now_ms;
    return it->second.bucket.take(1, now_ms);
  }
  size_t size() const { return rates_.size(); }

 private:
  struct Entry {
    TokenBucket bucket;
    uint64_t last_ms = 0;
  };
  void prune(uint64_t now_ms) {
    const uint64_t refill_ms = 1000ull * burst_ / per_second_ + 1000;
    std::erase_if(rates_, [&](const auto& e) { return now_ms - e.second.last_ms >= refill_ms; });
  }

  uint32_t per_second_;
  uint32_t burst_;
  size_t max_addresses_;
  std::unordered_map<std::string, Entry> rates_;
};

// "1.2.3.4:5678" → "1.2.3.4": rates are per machine, not per socket.
inline std::string host_of(const std::string& address) { return address.substr(0, address.rfind(':')); }

}  // namespace rf::relay
