#include "lobby/account_fields.h"

namespace rf {

bool looks_like_email(std::string_view address) {
  if (address.empty() || address.size() > kMaxEmailBytes) return false;
  for (const unsigned char c : address)
    if (c <= 0x20 || c == 0x7f) return false;
  const size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != std::string_view::npos) return false;
  const std::string_view domain = address.substr(at + 1);
  const size_t dot = domain.find('.');
  return dot != std::string_view::npos && dot > 0 && domain.back() != '.';
}

bool user_name_fits(std::string_view name) { return !name.empty() && name.size() <= kMaxUserNameBytes; }

}  // namespace rf
