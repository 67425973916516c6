#pragma once
// One hero catalogue entry. Its index in the catalogue is the hero's identity everywhere
// (preference and account key "hero" + index, roster and shop buttons, the bots' hero table).
#include "platform/engine/template_ref.h"

namespace rf {

struct herogame_data {
  TemplateRef objHero;  // the hero's template; units are made from "Hero/" + its name
  int box = 0;          // price in box points during a match
  int gold = 0;         // price in gold in the lobby shop
  float delay = 0;      // roster cooldown after building, seconds

  // The networked template the units are made from.
  std::string unit_template() const { return "Hero/" + objHero.name; }
};

}  // namespace rf
