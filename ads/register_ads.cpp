/*
 * Makes the ad prompt types known to the component registry by name. AdEmpty alone is added with a
 * reader, which fills five of its fields; the others are added by type and name only.
 */
#include "ads/register_ads.h"

#include "ads/AdEmpty.h"
#include "ads/Scr_Rate.h"
#include "ads/Scr_Reward.h"
#include "ads/UIListener.h"
#include "ads/admob_bannerOver.h"
#include "ads/admob_loadpopup.h"
#include "ads/admob_remove.h"
#include "ads/ads_banner.h"
#include "ads/html_adsOff.h"
#include "ads/html_adsOn.h"

namespace rf {
namespace {

// Each key is spelled like the member it fills, so renaming a key means renaming it in the content
// that sets it too.
void read_controller(AdEmpty& a, FieldReader& r) {
  r.read("AdTag", a.AdTag);
  r.read("delayShowTime", a.delayShowTime);
  r.read("loopShowTime", a.loopShowTime);
  r.read("Loading1", a.Loading1);
  r.read("Loading2", a.Loading2);
}

}  // namespace

void register_ads_components(ComponentRegistry& registry) {
  registry.add<AdEmpty>("AdEmpty", read_controller);
  registry.add<UIListener>("UIListener");
  registry.add<admob_bannerOver>("admob_bannerOver");
  registry.add<ads_banner>("ads_banner");
  registry.add<admob_remove>("admob_remove");
  registry.add<admob_loadpopup>("admob_loadpopup");
  registry.add<html_adsOff>("html_adsOff");
  registry.add<html_adsOn>("html_adsOn");
  registry.add<Scr_Rate>("Scr_Rate");
  registry.add<Scr_Reward>("Scr_Reward");
}

std::vector<std::string> ads_spawned_templates() { return {AdEmpty::kTemplate}; }

}  // namespace rf
