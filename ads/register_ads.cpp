#include "ads/register_ads.h"

#include "ads/AdEmpty.h"

namespace rf {
namespace {

void read_controller(AdEmpty& a, FieldReader& r) {
  r.read("AdTag", a.AdTag);
  r.read("delayShowTime", a.delayShowTime);
  r.read("loopShowTime", a.loopShowTime);
  r.read("Loading1", a.Loading1);
  r.read("Loading2", a.Loading2);
}

}  // namespace

void register_ads_components(ComponentRegistry& registry) { registry.add<AdEmpty>("AdEmpty", read_controller); }

std::vector<std::string> ads_spawned_templates() { return {AdEmpty::kTemplate}; }

}  // namespace rf
