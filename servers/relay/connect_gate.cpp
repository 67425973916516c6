/*
 * Decides on connects in two independent steps: mint and check prove that a sender can receive at
 * its address, by recomputing a keyed hash of address, port and time window instead of storing
 * tokens, and admit limits how often one address may start. configure must succeed first, as it
 * sets the key that mint and check share.
 */
#include "connect_gate.h"

#include <sodium.h>

#include <cstring>

namespace rf::relay {
namespace {

// The token's top bits name the window it was made in (so that an old token reads as expired rather
// than forged); the rest is the keyed hash.
constexpr int kWindowBits = 4;
constexpr uint32_t kHashMask = (1u << (32 - kWindowBits)) - 1;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// "a3" gives 10 << 4 | 3 = 163. A bad digit stops the loop with the bytes before it already
// written to `out`.
bool parse_secret(const std::string& hex, std::array<uint8_t, 16>& out) {
  if (hex.size() != 2 * out.size()) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool ConnectGate::configure(const GateSettings& settings, std::string& error) {
  settings_ = settings;
  // window_of divides by this.
  if (settings_.token_window_s == 0) settings_.token_window_s = 1;
  // Must precede randombytes_buf. A repeated call returns 1, which is no failure.
  if (sodium_init() < 0) {
    error = "libsodium failed to initialise";
    return false;
  }
  static_assert(sizeof key_ == crypto_shorthash_KEYBYTES);
  if (settings_.secret_hex.empty()) {
    randombytes_buf(key_.data(), key_.size());
  } else if (!parse_secret(settings_.secret_hex, key_)) {
    error = "the token secret must be 32 hex digits";
    return false;
  }
  return true;
}

// Packed by hand, 4 + 2 + 8 = 14 bytes, so no struct padding enters the hash. The bytes are in
// machine order, so nodes sharing a secret must agree on it.
uint32_t ConnectGate::hash(uint32_t host, uint16_t port, uint64_t window) const {
  uint8_t input[14];
  std::memcpy(input, &host, 4);
  std::memcpy(input + 4, &port, 2);
  std::memcpy(input + 6, &window, 8);
  uint8_t out[crypto_shorthash_BYTES];
  crypto_shorthash(out, input, sizeof input, key_.data());
  uint32_t value;
  std::memcpy(&value, out, 4);
  return value & kHashMask;
}

uint32_t ConnectGate::mint(uint32_t host, uint16_t port, uint64_t now_ms) const {
  // With 10 s windows, 1,234,567 ms is window 123, and 123 & 15 = 11 goes into the top four bits.
  const uint64_t window = window_of(now_ms);
  return static_cast<uint32_t>(window & ((1u << kWindowBits) - 1)) << (32 - kWindowBits) | hash(host, port, window);
}

TokenCheck ConnectGate::check(uint32_t host, uint16_t port, uint32_t token, uint64_t now_ms) const {
  const uint64_t current = window_of(now_ms);
  // For that token, window 124 gives (124 - 11) & 15 = 1, still valid, and window 125 gives 2,
  // expired.
  const uint64_t named = token >> (32 - kWindowBits);
  // The one window among the last 2^kWindowBits whose low bits the token names.
  const uint64_t age = (current - named) & ((1u << kWindowBits) - 1);
  // Soon after time zero the named window may not have existed: current 3 and named 9 give age 10.
  if (age > current) return TokenCheck::Invalid;
  // Compared before the age is judged, so only a token with a matching hash is called expired.
  if (hash(host, port, current - age) != (token & kHashMask)) return TokenCheck::Invalid;
  return age <= 1 ? TokenCheck::Valid : TokenCheck::Expired;
}

bool ConnectGate::admit(uint32_t host, uint64_t now_ms) {
  auto it = rates_.find(host);
  if (it == rates_.end()) {
    // Pruning waits until the table is full. If that frees nothing, new addresses are refused
    // while tracked ones go on as before.
    if (rates_.size() >= settings_.max_tracked_addresses) prune(now_ms);
    if (rates_.size() >= settings_.max_tracked_addresses) return false;
    it = rates_.emplace(host, Rate{TokenBucket(settings_.connects_per_second, settings_.connect_burst), now_ms}).first;
  }
  it->second.last_ms = now_ms;
  return it->second.bucket.take(1, now_ms);
}

void ConnectGate::prune(uint64_t now_ms) {
  // An address quiet for long enough has its whole allowance back: forgetting it changes nothing.
  const uint64_t refill_ms = 1000ull * settings_.connect_burst / std::max<uint32_t>(settings_.connects_per_second, 1) + 1000;
  std::erase_if(rates_, [&](const auto& entry) { return now_ms - entry.second.last_ms >= refill_ms; });
}

}  // namespace rf::relay
