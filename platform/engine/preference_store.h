#pragma once
// The persisted preference store: integers and strings by key, kept across runs.
// An absent integer reads 0, an absent string reads "". Writes to the persisted store are durable when
// the call returns; a run whose profile cannot be written keeps them in memory (see profile_store.h).
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rf {

using PrefValue = std::variant<int, std::string>;

struct PrefEntry {
  std::string key;
  PrefValue value;
  bool operator==(const PrefEntry&) const = default;
};

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  virtual bool has_key(std::string_view key) const = 0;
  virtual int get_int(std::string_view key) const = 0;
  virtual std::string get_string(std::string_view key) const = 0;
  // Returns false (and logs why) when the write could not be made durable; the key then keeps its
  // old value.
  [[nodiscard]] virtual bool set_int(std::string_view key, int value) = 0;
  [[nodiscard]] virtual bool set_string(std::string_view key, std::string_view value) = 0;
  // Keys that change together (gold and the hero it bought): every entry is stored, in order, or
  // (false, logged) none is and every key keeps its old value. A key named twice takes the later value.
  [[nodiscard]] virtual bool set_all(const std::vector<PrefEntry>& entries) = 0;
  // Every key with its value, ordered by key (for reports and tests).
  virtual std::vector<PrefEntry> all() const = 0;
};

}  // namespace rf
