#include "reset_code.h"

#include <sodium.h>

#include <string_view>

namespace rf::accounts {
namespace {

constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr size_t kCodeLength = 8;

}  // namespace

std::string new_reset_code() {
  std::string code(kCodeLength, ' ');
  for (char& c : code) c = kCodeAlphabet[randombytes_uniform(uint32_t(kCodeAlphabet.size()))];
  return code;
}

std::string typed_reset_code(const std::string& typed) {
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (kCodeAlphabet.find(c) == std::string_view::npos || code.size() == kCodeLength) return {};
    code += c;
  }
  return code.size() == kCodeLength ? code : std::string();
}

std::string reset_code_hash(int64_t account_id, const std::string& code) {
  const std::string text = "ringfire reset " + std::to_string(account_id) + " " + code;
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

}  // namespace rf::accounts
