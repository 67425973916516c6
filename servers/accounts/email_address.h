#pragma once
// Whether a text given as an e-mail address looks like one that mail can reach: one '@', a
// non-empty local part, a domain with a dot between non-empty labels, no spaces, control or format
// characters anywhere (so it can never break a mail header or an SMTP command), none of the
// characters that quote or bracket addresses, and at most `max_bytes` bytes.
#include <cstddef>
#include <string_view>

namespace rf::accounts {

bool plausible_email(std::string_view address, size_t max_bytes);

}  // namespace rf::accounts
