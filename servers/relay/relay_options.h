#pragma once
// Command line of ringfire-relay: every setting as --name VALUE, with its default shown by --help.
#include <string>

#include "server_settings.h"

namespace rf::relay {

enum class [[nodiscard]] OptionsResult { Run, Help, Version, Error };

// Parses argv into `settings` (which holds the defaults on entry). On Error, `error` says why.
OptionsResult parse_relay_options(int argc, const char* const* argv, ServerSettings& settings, std::string& error);
// The --help text, listing every setting with its default.
std::string relay_help_text();

}  // namespace rf::relay
