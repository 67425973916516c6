#include "ads/ads_report.h"

#include "platform/ads/desktop_ad_host.h"

namespace rf {

void add_ads_report(Engine& engine, nlohmann::json& report) {
  const ads::DesktopAdHost* host = engine.singletons().get<ads::DesktopAdHost>();
  if (!host) {
    report["ads"] = nullptr;
    return;
  }
  nlohmann::json calls = nlohmann::json::array();
  for (const ads::HostCall& c : host->recorded())
    calls.push_back(c.argument ? c.method + "(" + *c.argument + ")" : c.method);
  report["ads"] = std::move(calls);
}

}  // namespace rf
