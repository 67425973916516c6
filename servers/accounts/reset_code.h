#pragma once
// Password-reset codes, which players read in a mail and type back: 8 characters of an alphabet
// without look-alikes (no 0/O, 1/I/L), about 40 bits; the tries per code and the per-address limit
// leave far too many to guess. Only a hash, bound to its account, is stored.
#include <cstdint>
#include <string>

namespace rf::accounts {

std::string new_reset_code();
// A code as typed: upper case, spaces and dashes dropped; empty when it cannot be a code at all.
std::string typed_reset_code(const std::string& typed);
std::string reset_code_hash(int64_t account_id, const std::string& code);

}  // namespace rf::accounts
