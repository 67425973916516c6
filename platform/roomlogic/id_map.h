#pragma once
// A hash map from non-zero integer ids to values, for the relay's hot path: open addressing with
// linear probing over one compact array of (id, pointer) slots, so that a lookup touches one or two
// cache lines instead of a bucket list. Values live in their own allocation and never move while
// they exist: references stay valid across inserts and erases of other ids.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace rf::relay {

template <class V>
class IdMap {
 public:
  IdMap() : slots_(16) {}

  V* find(uint64_t id) {
    if (id == 0) return nullptr;
    for (size_t i = home(id);; i = next(i)) {
      if (slots_[i].id == id) return slots_[i].value.get();
      if (slots_[i].id == 0) return nullptr;
    }
  }
  const V* find(uint64_t id) const { return const_cast<IdMap*>(this)->find(id); }
  bool contains(uint64_t id) const { return find(id) != nullptr; }

  // Inserts or replaces; `id` must not be 0.
  V& put(uint64_t id, V value) {
    if (V* existing = find(id)) return *existing = std::move(value);
    if ((size_ + 1) * 2 > slots_.size()) grow();
    size_t i = home(id);
    while (slots_[i].id != 0) i = next(i);
    slots_[i] = {id, std::make_unique<V>(std::move(value))};
    ++size_;
    return *slots_[i].value;
  }

  bool erase(uint64_t id) {
    size_t i = home(id);
    for (;; i = next(i)) {
      if (slots_[i].id == 0) return false;
      if (slots_[i].id == id) break;
    }
    slots_[i] = {};
    --size_;
    // Backward-shift deletion: pull later members of the probe run into the hole, so that lookups
    // never need tombstones.
    for (size_t hole = i, j = next(i); slots_[j].id != 0; j = next(j)) {
      const size_t want = home(slots_[j].id);
      if (distance(want, j) >= distance(hole, j)) {
        slots_[hole] = std::move(slots_[j]);
        slots_[j] = {};
        hole = j;
      }
    }
    return true;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Calls f(id, value) for every entry; f must not insert or erase.
  template <class F>
  void for_each(F f) {
    for (Slot& s : slots_)
      if (s.id != 0) f(s.id, *s.value);
  }
  template <class F>
  void for_each(F f) const {
    for (const Slot& s : slots_)
      if (s.id != 0) f(s.id, static_cast<const V&>(*s.value));
  }

 private:
  struct Slot {
    uint64_t id = 0;
    std::unique_ptr<V> value;
  };

  size_t mask() const { return slots_.size() - 1; }
  size_t home(uint64_t id) const {
    // Fibonacci hashing spreads sequential ids (the common case) over the table.
    return static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 20) & mask();
  }
  size_t next(size_t i) const { return (i + 1) & mask(); }
  size_t distance(size_t from, size_t to) const { return (to - from) & mask(); }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(old.size() * 2);
    size_ = 0;
    for (Slot& s : old) {
      if (s.id == 0) continue;
      size_t i = home(s.id);
      while (slots_[i].id != 0) i = next(i);
      slots_[i] = std::move(s);
      ++size_;
    }
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace rf::relay
