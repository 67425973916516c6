#pragma once
#include <string>
#include <vector>

#include "platform/engine/component_registry.h"

namespace rf {

// Registers the ad prompts' component types: "AdEmpty" and the small ad behaviours.
void register_ads_components(ComponentRegistry& registry);
// The templates the ad prompts make by fixed name (the controller, when no scene brings one).
std::vector<std::string> ads_spawned_templates();

}  // namespace rf
