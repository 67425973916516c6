#pragma once
// Checks of the account panel's fields made before anything is sent, with the service's own bounds,
// so that a typo is answered at once and in the player's language. The service checks again.
#include <cstddef>
#include <string_view>

namespace rf {

inline constexpr size_t kMaxUserNameBytes = 96;  // after normalisation, the service's bound
inline constexpr size_t kMaxEmailBytes = 254;

// An address of the shape the service accepts: one "@", a local part, a domain with a dot inside
// it, no spaces or control characters. Empty is not an address (the field is optional: test first).
bool looks_like_email(std::string_view address);
bool user_name_fits(std::string_view name);

}  // namespace rf
