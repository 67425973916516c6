#pragma once
// What a name on the wire may hold, and how any text a peer supplied is written into a log line.
//
// A name (nickname, room name, game version, property key, and the other names of the protocol) and
// a reason the relay gives are plain text: UTF-8 without control characters: no C0 (tab, newline and carriage return included), no DEL, no C1
// (U+0080..U+009F). Such a text shows as one line and cannot move a terminal's cursor or colours.
#include <string>
#include <string_view>

namespace rf::room {

bool is_valid_utf8(std::string_view text);

// Valid UTF-8 with no control character.
bool is_plain_text(std::string_view text);

// The text as it may appear in one log line: control characters (C0, DEL, C1) as \n, \r, \t or \xNN
// (a C1 character by its two UTF-8 bytes), a byte that is not part of valid UTF-8 as \xNN, and the
// backslash doubled, so that the logged form is unambiguous. Plain text comes out unchanged, apart
// from its backslashes.
std::string log_safe(std::string_view text);

}  // namespace rf::room
