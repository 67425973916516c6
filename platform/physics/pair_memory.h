#pragma once
// Remembers which pairs of bodies touched at the last step, so that a step reports only the
// pairs that begin. A body that restarted its contacts (created, or enabled again) begins with
// everything it touches, even if its slot touched the same partner before.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace rf::phys {

class PairMemory {
 public:
  static uint64_t key(uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; }  // a < b
  static uint32_t first(uint64_t k) { return static_cast<uint32_t>(k >> 32); }
  static uint32_t second(uint64_t k) { return static_cast<uint32_t>(k); }

  // touching: this step's pairs, as keys in any order (sorted in place, then kept);
  // restarted(id): whether the body restarted since the last step. Appends the begun keys to
  // `begun` in key order.
  template <class Restarted>
  void advance(std::vector<uint64_t>& touching, Restarted&& restarted, std::vector<uint64_t>& begun);

  void clear() { last_.clear(); }

 private:
  std::vector<uint64_t> last_;
};

template <class Restarted>
void PairMemory::advance(std::vector<uint64_t>& touching, Restarted&& restarted, std::vector<uint64_t>& begun) {
  std::sort(touching.begin(), touching.end());
  size_t old = 0;
  for (uint64_t k : touching) {
    while (old < last_.size() && last_[old] < k) ++old;
    const bool was = old < last_.size() && last_[old] == k;
    if (!was || restarted(first(k)) || restarted(second(k))) begun.push_back(k);
  }
  last_.swap(touching);
}

}  // namespace rf::phys
