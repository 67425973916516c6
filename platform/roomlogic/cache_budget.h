#pragma once
// Bytes of cached objects that all rooms of one relay may hold together; each room draws on it as
// objects are created and gives back as they go.
#include <cstdint>

namespace rf::relay {

class CacheBudget {
 public:
  explicit CacheBudget(uint64_t limit) : limit_(limit) {}
  [[nodiscard]] bool take(uint64_t bytes) {
    if (used_ + bytes > limit_) return false;
    used_ += bytes;
    return true;
  }
  void give(uint64_t bytes) { used_ -= bytes < used_ ? bytes : used_; }
  uint64_t used() const { return used_; }

 private:
  uint64_t limit_;
  uint64_t used_ = 0;
};

}  // namespace rf::relay
