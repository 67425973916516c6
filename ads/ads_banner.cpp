/*
 * Requests the bottom banner after a delay, looking up the ad network only then.
 */
#include "ads/ads_banner.h"

#include "ads/bottom_banner.h"

namespace rf {

void ads_banner::on_start() {
  after("ShowBanner", kDelaySeconds, [this] { show_bottom_banner(engine()); });
}

}  // namespace rf
