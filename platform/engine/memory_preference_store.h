#pragma once
// A preference store held in memory only: the reference for the type rules, a test double, and
// the read cache of the persisted store.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "preference_store.h"

namespace rf {

class MemoryPreferenceStore final : public PreferenceStore {
 public:
  bool has_key(std::string_view key) const override;
  // A key that holds a string reads 0 here, as if no integer were stored under it.
  int get_int(std::string_view key) const override;
  // A key that holds an integer reads "" here.
  std::string get_string(std::string_view key) const override;
  // Always true here; marked so that code holding this type keeps the contract's habits.
  [[nodiscard]] bool set_int(std::string_view key, int value) override;
  [[nodiscard]] bool set_string(std::string_view key, std::string_view value) override;
  [[nodiscard]] bool set_all(const std::vector<PrefEntry>& entries) override;
  // Sets a value; cannot fail (for the persisted store's cache and loaders).
  void put(std::string_view key, PrefValue value);
  std::vector<PrefEntry> all() const override;

  // The stored value, or nullptr when the key is absent.
  const PrefValue* find(std::string_view key) const;
  size_t size() const { return values_.size(); }

 private:
  std::map<std::string, PrefValue, std::less<>> values_;
};

}  // namespace rf
