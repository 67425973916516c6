#include "email_address.h"

#include <utf8proc.h>

namespace rf::accounts {
namespace {

// No white space, controls or formats of any script, nor what quotes, brackets or lists addresses.
bool allowed(utf8proc_int32_t cp) {
  if (cp < 0x80) return cp > 0x20 && cp != 0x7f && std::string_view("<>()[]\\,;:\"").find(char(cp)) == std::string_view::npos;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_ZS: case UTF8PROC_CATEGORY_ZL: case UTF8PROC_CATEGORY_ZP: case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF: case UTF8PROC_CATEGORY_CS: case UTF8PROC_CATEGORY_CO: case UTF8PROC_CATEGORY_CN:
      return false;
    default: return true;
  }
}

bool good_domain(std::string_view domain) {
  if (domain.find('.') == std::string_view::npos) return false;
  if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string_view::npos) return false;
  return true;
}

}  // namespace

bool plausible_email(std::string_view address, size_t max_bytes) {
  if (address.empty() || address.size() > max_bytes) return false;
  const size_t at = address.find('@');
  if (at == 0 || at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) return false;
  if (!good_domain(address.substr(at + 1))) return false;
  for (size_t i = 0; i < address.size();) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(address.data() + i),
                                                utf8proc_ssize_t(address.size() - i), &cp);
    if (n <= 0 || !allowed(cp)) return false;
    i += size_t(n);
  }
  return true;
}

}  // namespace rf::accounts
