/*
 * Requests the bottom banner at start; with no ad network registered, nothing happens.
 */
#include "ads/admob_bannerOver.h"

#include "ads/bottom_banner.h"

namespace rf {

void admob_bannerOver::on_start() { show_bottom_banner(engine()); }

}  // namespace rf
