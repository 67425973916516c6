/*
 * Converts key codes to names, and names or numbers to key codes, by scanning one table built from
 * RF_KEY_CODES, so a key added to that list reaches all three lookups.
 */
#include "key_code.h"

#include <array>
#include <utility>

namespace rf {
namespace {
struct KeyRow {
  std::string_view name;
  KeyCode code;
};
constexpr KeyRow kKeys[] = {
#define RF_KEY_ROW(name, value) {#name, KeyCode::name},
    RF_KEY_CODES(RF_KEY_ROW)
#undef RF_KEY_ROW
};
}  // namespace

std::string_view key_name(KeyCode key) {
  for (const auto& row : kKeys)
    if (row.code == key) return row.name;
  return "None";
}

std::optional<KeyCode> key_from_name(std::string_view name) {
  for (const auto& row : kKeys)
    if (row.name == name) return row.code;
  return std::nullopt;
}

// Checks the number against the table instead of casting blindly: 49 gives Alpha1, 10 gives
// nullopt.
std::optional<KeyCode> key_from_number(int value) {
  for (const auto& row : kKeys)
    if (static_cast<int>(row.code) == value) return row.code;
  return std::nullopt;
}

}  // namespace rf
