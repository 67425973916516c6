/*
 * Calls one script function of the hosting page at start, or nothing when no page is registered.
 */
#include "ads/html_adsOff.h"

#include "platform/ads/web_page.h"
#include "platform/engine/engine.h"

namespace rf {

void html_adsOff::on_start() {
  if (ads::WebPage* page = engine().singletons().get<ads::WebPage>()) page->call(kFunction, kArgument);
}

}  // namespace rf
