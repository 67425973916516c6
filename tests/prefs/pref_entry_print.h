#pragma once
// Readable preference entries in test failures: `gold = 700`, `name = "Ann"`.
#include <ostream>
#include <string>
#include <variant>

#include "platform/engine/preference_store.h"

namespace rf {

inline void PrintTo(const PrefEntry& e, std::ostream* out) {
  *out << e.key << " = ";
  if (const int* n = std::get_if<int>(&e.value))
    *out << *n;
  else
    *out << '"' << std::get<std::string>(e.value) << '"';
}

}  // namespace rf
