/*
 * Removes the banner at start by the same name show_bottom_banner gives it.
 */
#include "ads/admob_remove.h"

#include "ads/bottom_banner.h"

namespace rf {

void admob_remove::on_start() {
  if (ads::AdNetwork* n = ad_network(engine())) n->remove_banner(kBottomBanner);
}

}  // namespace rf
