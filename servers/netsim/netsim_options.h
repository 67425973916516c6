#pragma once
// ringfire-netsim's command line: the relay, the listening ports, and the link conditions for both
// directions (--KEY), one direction (--up-KEY, --down-KEY) or one port (--port-set PORT:KEY=V,...).
#include <string>

#include "netsim_proxy.h"

namespace rf::netsim {

enum class [[nodiscard]] OptionsResult { Run, Help, Version, Error };

OptionsResult parse_netsim_options(int argc, const char* const* argv, NetsimSettings& settings, std::string& error);
std::string netsim_help_text();

}  // namespace rf::netsim
