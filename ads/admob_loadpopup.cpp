/*
 * Loads an interstitial after a delay, looking up the ad network only when the delay ends.
 */
#include "ads/admob_loadpopup.h"

#include "ads/bottom_banner.h"

namespace rf {

void admob_loadpopup::on_start() {
  after("LoadInterstitial", kDelaySeconds, [this] {
    if (ads::AdNetwork* n = ad_network(engine())) n->load_interstitial();
  });
}

}  // namespace rf
