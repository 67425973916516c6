#pragma once
// The ad prompts' part of the --report summary:
//   ads   the desktop host's requests in order, "Method" or "Method(argument)", or null when the
//         bridge is not the desktop host
//   ad_network  the desktop ad network's requests in order, "ShowBannerRelative(320x50,8,0,defaultBanner)",
//               "RemoveBanner(defaultBanner)", "LoadInterstitial", or null without it
//   web_page    the desktop web page's calls in order, "offVideoAds(offVideo)", or null without it
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace rf {

void add_ads_report(Engine& engine, nlohmann::json& report);

}  // namespace rf
