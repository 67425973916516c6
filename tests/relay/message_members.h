#pragma once
// A message struct's members seen without the codec's field lists, so that a test can tell a field
// the codec forgets (on both sides) from one it carries: how many members a struct has, a tuple of
// references to them, and how many fields its `fields(v, m)` list visits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "wire_types.h"

namespace rf::room::test_support {

// Converts to any member type, so that `T{AnyMember{}...}` compiles exactly up to T's member count.
struct AnyMember {
  template <class T>
  operator T() const;
};

template <class T, size_t... I>
constexpr bool takes_members(std::index_sequence<I...>) {
  return requires { T{(void(I), AnyMember{})...}; };
}

template <class T, size_t N = 0>
constexpr size_t member_count() {
  if constexpr (!takes_members<T>(std::make_index_sequence<N + 1>{})) return N;
  else return member_count<T, N + 1>();
}

// References to the members of a message struct, in declaration order (up to 8, the most any has).
template <class T>
auto members(const T& m) {
  constexpr size_t n = member_count<T>();
  static_assert(n <= 8, "extend members() for larger messages");
  if constexpr (n == 0) return std::tie();
  else if constexpr (n == 1) { const auto& [a] = m; return std::tie(a); }
  else if constexpr (n == 2) { const auto& [a, b] = m; return std::tie(a, b); }
  else if constexpr (n == 3) { const auto& [a, b, c] = m; return std::tie(a, b, c); }
  else if constexpr (n == 4) { const auto& [a, b, c, d] = m; return std::tie(a, b, c, d); }
  else if constexpr (n == 5) { const auto& [a, b, c, d, e] = m; return std::tie(a, b, c, d, e); }
  else if constexpr (n == 6) { const auto& [a, b, c, d, e, f] = m; return std::tie(a, b, c, d, e, f); }
  else if constexpr (n == 7) { const auto& [a, b, c, d, e, f, g] = m; return std::tie(a, b, c, d, e, f, g); }
  else { const auto& [a, b, c, d, e, f, g, h] = m; return std::tie(a, b, c, d, e, f, g, h); }
}

// Byte views compare by content (a decoded one points into its packet); everything else by ==.
template <class T>
bool same_value(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, ByteView>) return std::ranges::equal(a, b);
  else return a == b;
}

// One bit per member in which `a` and `b` differ.
template <class T>
uint32_t differing_members(const T& a, const T& b) {
  const auto x = members(a), y = members(b);
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return ((same_value(std::get<I>(x), std::get<I>(y)) ? 0u : 1u << I) | ... | 0u);
  }(std::make_index_sequence<member_count<T>()>{});
}

// Counts the fields a `fields(v, m)` list visits, a nested record counting as one.
class FieldCounter {
 public:
  size_t count = 0;
#define RF_COUNT_FIELD(kind)      \
  template <class... A>           \
  bool kind(A&&...) {             \
    ++count;                      \
    return true;                  \
  }
  RF_COUNT_FIELD(u8)
  RF_COUNT_FIELD(u16)
  RF_COUNT_FIELD(u32)
  RF_COUNT_FIELD(i32)
  RF_COUNT_FIELD(flag)
  RF_COUNT_FIELD(f32)
  RF_COUNT_FIELD(vec3)
  RF_COUNT_FIELD(quat)
  RF_COUNT_FIELD(position)
  RF_COUNT_FIELD(rotation)
  RF_COUNT_FIELD(text)
  RF_COUNT_FIELD(plain)
  RF_COUNT_FIELD(view_bytes)
  RF_COUNT_FIELD(enumeration)
  RF_COUNT_FIELD(record)
  RF_COUNT_FIELD(list)
  RF_COUNT_FIELD(values)
#undef RF_COUNT_FIELD
};

template <class T>
size_t field_count() {
  FieldCounter counter;
  T message{};
  T::fields(counter, message);
  return counter.count;
}

}  // namespace rf::room::test_support
