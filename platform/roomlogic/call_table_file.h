#pragma once
// The table of remote calls as a file (JSON), read by the game and by the relay alike:
//   {"calls": [{"method": "AddScore", "sender": "any_member", "args": "", "per_second": 40,
//               "burst": 80, "note": "why these numbers"}, ...]}
// sender: "any_member", "view_owner" or "master"; args: one letter per argument (remote_calls.h);
// per_second and burst: whole numbers from 1 to 65535; note: free text for the reader.
// A file that is missing, too large, not JSON, has an unknown or missing key, a bad value, a
// repeated method or no calls at all is refused with the reason: a relay never enforces a table
// it half understood, nor an empty one by accident.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "remote_calls.h"

namespace rf::room {

inline constexpr size_t kMaxCallTableBytes = 64 * 1024;
inline constexpr size_t kMaxDeclaredCalls = 256;

// The table in `text`; nothing, with `error` saying which call and field is wrong, when refused.
std::optional<CallTable> parse_call_table(std::string_view text, std::string& error);
// Reads and parses the file at `path` (a regular file of at most kMaxCallTableBytes); null with
// `error` ("PATH: why") when refused.
SharedCallTable load_call_table(const std::string& path, std::string& error);

}  // namespace rf::room
