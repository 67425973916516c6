#pragma once
// Where ringfire-relay reads the game's table of remote calls when --call-table is not given.
#include <string>

namespace rf::relay {

// The relay's installed copy (<exe>/../share/ringfire-relay/calls.json, from its own package), else
// net/calls.json in the game's content folder, found as the game finds it (the install beside the
// executable, RINGFIRE_CONTENT, the build's source tree).
std::string default_call_table_path();

}  // namespace rf::relay
