#pragma once
// The ad prompts' part of the --report summary:
//   ads   the desktop host's requests in order, "Method" or "Method(argument)", or null when the
//         bridge is not the desktop host
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace rf {

void add_ads_report(Engine& engine, nlohmann::json& report);

}  // namespace rf
