#pragma once
// The game's own table of remote calls, read once from the source tree's content folder, for tests
// that run a relay, a session or a room without the game's set-up.
#include <gtest/gtest.h>

#include <string>

#include "call_table_file.h"

namespace rf::test {

inline room::SharedCallTable game_call_table() {
  static const room::SharedCallTable table = [] {
    std::string error;
    room::SharedCallTable t = room::load_call_table(std::string(RINGFIRE_SOURCE_CONTENT) + "/net/calls.json", error);
    if (!t) ADD_FAILURE() << error;
    return t;
  }();
  return table;
}

// `settings` with the game's calls, unless a test gave its own.
template <class Settings>
Settings with_game_calls(Settings settings) {
  if (!settings.calls) settings.calls = game_call_table();
  return settings;
}

}  // namespace rf::test
