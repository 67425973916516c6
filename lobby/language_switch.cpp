#include "lobby/language_switch.h"

#include "data/pref_keys.h"
#include "platform/engine/engine.h"

namespace rf {

void LanguageSwitch::on_create() {
  expose("Toggle", [this] { Toggle(); });
}

void LanguageSwitch::Toggle() {
  UiText* table = ui_text(engine());
  if (!table) return;
  const Language next = other(table->language());
  table->set_language(next);
  // A profile that cannot save still switches for this run.
  if (!engine().prefs().set_string(pref::kLang, language_code(next)))
    engine().log().info("the language choice could not be saved in the profile");
}

}  // namespace rf
