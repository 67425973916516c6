#include "memory_preference_store.h"

#include <utility>

namespace rf {

// The pointer leads into the map itself, so a later write to the same key changes what it shows.
const PrefValue* MemoryPreferenceStore::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

bool MemoryPreferenceStore::has_key(std::string_view key) const { return find(key) != nullptr; }

int MemoryPreferenceStore::get_int(std::string_view key) const {
  const PrefValue* value = find(key);
  // get_if gives null for a value of the other type, so a missing key and a string both end up as
  // 0.
  const int* number = value ? std::get_if<int>(value) : nullptr;
  return number ? *number : 0;
}

std::string MemoryPreferenceStore::get_string(std::string_view key) const {
  const PrefValue* value = find(key);
  const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
  return text ? *text : std::string();
}

void MemoryPreferenceStore::put(std::string_view key, PrefValue value) {
  auto it = values_.find(key);
  if (it == values_.end())
    values_.emplace(std::string(key), std::move(value));
  else
    it->second = std::move(value);
}

bool MemoryPreferenceStore::set_int(std::string_view key, int value) {
  put(key, value);
  return true;
}

bool MemoryPreferenceStore::set_string(std::string_view key, std::string_view value) {
  put(key, std::string(value));
  return true;
}

bool MemoryPreferenceStore::set_all(const std::vector<PrefEntry>& entries) {
  for (const PrefEntry& e : entries) put(e.key, e.value);
  return true;
}

std::vector<PrefEntry> MemoryPreferenceStore::all() const {
  std::vector<PrefEntry> entries;
  entries.reserve(values_.size());
  for (const auto& [key, value] : values_) entries.push_back({key, value});
  return entries;
}

}  // namespace rf
