#pragma once
// The HUD's part of the --report summary, under "hud" (null without a HUD):
//   score, box, heroes   the texts of the score, box-point and hero-count labels
//   hp                   the health slider's value
//   roster               the catalogue index (idd) of every roster button, in order
//   keys                 the key label of every roster button, in order
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace rf {

void add_hud_report(Engine& engine, nlohmann::json& report);

}  // namespace rf
