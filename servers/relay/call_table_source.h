#pragma once
// Where ringfire-relay reads the game's table of remote calls when --call-table is not given: the
// game's own content folder, found as the game finds it.
#include <string>

namespace rf::relay {

// RINGFIRE_CONTENT/net/calls.json when the variable is set, else the build's content folder's.
std::string default_call_table_path();

}  // namespace rf::relay
