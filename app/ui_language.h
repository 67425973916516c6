#pragma once
// The interface's text table and language for a run: every table file under content/text, and the
// language from --lang (then remembered in the profile), else the one the profile remembers, else
// the system's locale, else Chinese.
#include <string>

#include "platform/engine/engine.h"

namespace rf::app {

struct LanguageChoice {
  std::string forced;  // "zh" or "en" from --lang; empty: not given
  std::string locale;  // the system's locale name (LC_ALL, LC_MESSAGES or LANG); empty: none
};

// Returns false with `error` set when a table file is unusable.
[[nodiscard]] bool install_ui_text(Engine& engine, const LanguageChoice& choice, std::string& error);
// The locale the environment names, in the order the C library reads it.
std::string system_locale();

}  // namespace rf::app
