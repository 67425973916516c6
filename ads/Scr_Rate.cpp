/*
 * Opens a store page when the rate action runs: the platform picks the address and the device's
 * opener receives it. A missing opener and a failed opening both end in a log warning, with no
 * retry.
 */
#include "ads/Scr_Rate.h"

#include "platform/device/url_opener.h"
#include "platform/engine/engine.h"

namespace rf {

std::string Scr_Rate::page_for(const Engine& engine) {
  const StorePages* set = engine.singletons().get<StorePages>();
  const StorePages pages = set ? *set : StorePages{};
  switch (engine.platform()) {
    case PlatformKind::ios:
    case PlatformKind::web:
      return pages.ios;
    case PlatformKind::android:
    case PlatformKind::desktop:
      break;
  }
  // Android and desktop arrive here through the break, and so would a platform value that matches
  // no case.
  return pages.android;
}

void Scr_Rate::btnRate() {
  const std::string page = page_for(engine());
  device::UrlOpener* opener = engine().singletons().get<device::UrlOpener>();
  if (!opener) {
    engine().log().warning("rate: nothing opens web addresses here; the store page stays closed");
    return;
  }
  if (const device::OpenResult r = opener->open(page); !r.opened)
    engine().log().warning("rate: not opening the store page: " + r.error);
}

void Scr_Rate::on_create() { expose("btnRate", [this] { btnRate(); }); }

}  // namespace rf
