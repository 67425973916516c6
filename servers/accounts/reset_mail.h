#pragma once
// The mail that carries a password-reset code: short, in the game's two languages (Chinese first),
// naming the account, the code and how long it lasts.
#include <cstdint>
#include <string>

#include "account_store.h"

namespace rf::accounts {

OutboxMail reset_mail(const std::string& to, const std::string& account_name, const std::string& code,
                      uint32_t lifetime_s);

}  // namespace rf::accounts
