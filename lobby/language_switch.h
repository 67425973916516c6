#pragma once
// The lobby's language switch: its action "Toggle" turns the interface from Chinese to English or
// back. Every text shown through the table follows at the next frame, and the profile's "lang"
// keeps the choice for the next run.
#include "platform/engine/behaviour.h"
#include "platform/engine/ui_text.h"

namespace rf {

class LanguageSwitch : public PassiveComponent {
 public:
  static Language other(Language language) { return language == Language::zh ? Language::en : Language::zh; }

  void Toggle();

  void on_create() override;
};

}  // namespace rf
