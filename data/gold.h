#pragma once
// The gold balance's bounds. Every place that adds gold (a level's reward, the exit award, a balance
// taken from the account) goes through these, so a long career stops at the ceiling instead of
// overflowing the profile's int. The account service refuses the same ceiling by default.
#include <algorithm>

namespace rf::gold {

inline constexpr int kCeiling = 999'999'999;

// A balance read from elsewhere (the account), kept within 0..kCeiling.
constexpr int clamp(long long value) { return static_cast<int>(std::clamp<long long>(value, 0, kCeiling)); }

// `balance` plus a non-negative `amount`, at most the ceiling. A balance already above the ceiling
// (written before there was one) is never lowered by an addition.
constexpr int add(int balance, long long amount) {
  const long long sum = static_cast<long long>(balance) + std::clamp<long long>(amount, 0, kCeiling);
  return static_cast<int>(std::max<long long>(balance, std::min<long long>(sum, kCeiling)));
}

}  // namespace rf::gold
