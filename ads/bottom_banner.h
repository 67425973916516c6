#pragma once
// The one banner the game places: "defaultBanner", the plugin's standard size, bottom centre,
// no margin. Requests go to the ad network plugin in the engine's singletons; without one they
// are dropped.
#include "platform/ads/ad_network.h"
#include "platform/engine/engine.h"

namespace rf {

inline constexpr const char* kBottomBanner = "defaultBanner";

inline ads::AdNetwork* ad_network(Engine& engine) { return engine.singletons().get<ads::AdNetwork>(); }

inline void show_bottom_banner(Engine& engine) {
  if (ads::AdNetwork* n = ad_network(engine))
    n->show_banner_relative(ads::BannerSize{}, ads::BannerPosition::bottom_centre, 0, kBottomBanner);
}

}  // namespace rf
