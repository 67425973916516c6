#pragma once
// User names as players type them, in any script: normalised to NFKC (so that full-width and other
// compatibility forms become their plain letters), then checked: letters and digits of any script
// (with the combining marks that follow them, which Thai and Indic names need), '_', '.' and '-',
// between `min_chars` and `max_chars` characters and at most `max_bytes` of UTF-8. The key that
// makes names unique is the NFKC case fold, so names that differ only in case or in compatibility
// form are one name. For plain ASCII names the key is the name in lower case.
#include <cstddef>
#include <string>
#include <string_view>

namespace rf::accounts {

struct NameLimits {
  size_t min_chars = 2;
  size_t max_chars = 32;
  size_t max_bytes = 96;
};

struct UserName {
  bool ok = false;
  std::string name;  // NFKC: what is stored and shown
  std::string key;   // NFKC case fold: what is compared
  std::string why;   // when refused, a sentence for the error message
};

UserName normalise_user_name(std::string_view typed, const NameLimits& limits);

}  // namespace rf::accounts
