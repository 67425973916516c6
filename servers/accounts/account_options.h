#pragma once
// Command line of ringfire-accounts: every setting as --name VALUE, with its default shown by --help.
#include <string>

#include "account_settings.h"

namespace rf::accounts {

enum class [[nodiscard]] OptionsResult { Run, Help, Version, Error };

OptionsResult parse_account_options(int argc, const char* const* argv, ServerSettings& settings, std::string& error);
std::string account_help_text();

}  // namespace rf::accounts
