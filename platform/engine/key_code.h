/*
 * Defines the known keys once, as a list macro that applies another macro to each entry. Here the
 * list becomes the KeyCode enum, and key_code.cpp expands it again into the table behind the
 * lookup functions, so names and numbers cannot drift apart.
 */
#pragma once
// Keyboard key codes and their enumeration names ("Alpha1", "Q", "Space", ...).
#include <optional>
#include <string_view>

namespace rf {

// KEY(Alpha1, 49) turns into the enumerator Alpha1 = 49 and, in the table, into a row holding the
// text "Alpha1" and that code. Lookups return the first match, so names and numbers have to stay
// unique.
#define RF_KEY_CODES(KEY)                                                                                 \
  KEY(None, 0) KEY(Backspace, 8) KEY(Tab, 9) KEY(Return, 13) KEY(Escape, 27) KEY(Space, 32) KEY(Alpha0, 48)          \
  KEY(Alpha1, 49) KEY(Alpha2, 50) KEY(Alpha3, 51) KEY(Alpha4, 52) KEY(Alpha5, 53) KEY(Alpha6, 54) KEY(Alpha7, 55)    \
  KEY(Alpha8, 56) KEY(Alpha9, 57) KEY(A, 97) KEY(B, 98) KEY(C, 99) KEY(D, 100) KEY(E, 101) KEY(F, 102) KEY(G, 103)        \
  KEY(H, 104) KEY(I, 105) KEY(J, 106) KEY(K, 107) KEY(L, 108) KEY(M, 109) KEY(N, 110) KEY(O, 111) KEY(P, 112) KEY(Q, 113)   \
  KEY(R, 114) KEY(S, 115) KEY(T, 116) KEY(U, 117) KEY(V, 118) KEY(W, 119) KEY(X, 120) KEY(Y, 121) KEY(Z, 122)             \
  KEY(Delete, 127) KEY(Keypad0, 256) KEY(Keypad1, 257) KEY(Keypad2, 258) KEY(Keypad3, 259) KEY(Keypad4, 260)        \
  KEY(Keypad5, 261) KEY(Keypad6, 262) KEY(Keypad7, 263) KEY(Keypad8, 264) KEY(Keypad9, 265) KEY(UpArrow, 273)      \
  KEY(DownArrow, 274) KEY(RightArrow, 275) KEY(LeftArrow, 276) KEY(F1, 282) KEY(F2, 283) KEY(F3, 284) KEY(F4, 285)    \
  KEY(F5, 286) KEY(F6, 287) KEY(F7, 288) KEY(F8, 289) KEY(F9, 290) KEY(F10, 291) KEY(F11, 292) KEY(F12, 293)            \
  KEY(LeftShift, 304) KEY(LeftControl, 306)

enum class KeyCode : int {
#define RF_KEY_ENUM(name, value) name = value,
  RF_KEY_CODES(RF_KEY_ENUM)
#undef RF_KEY_ENUM
};

// The enumeration name of a key code; "None" for codes not in the table.
std::string_view key_name(KeyCode key);
// The match is exact and case-sensitive: "Q" is found, "q" gives nullopt. "None" is an entry too,
// so it yields KeyCode::None rather than nullopt.
std::optional<KeyCode> key_from_name(std::string_view name);
std::optional<KeyCode> key_from_number(int value);

}  // namespace rf
