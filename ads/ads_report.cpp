#include "ads/ads_report.h"

#include "platform/ads/ad_network.h"
#include "platform/ads/desktop_ad_host.h"
#include "platform/ads/web_page.h"

namespace rf {
namespace {

template <class Recorder>
nlohmann::json recorded(const Engine& engine) {
  const Recorder* r = engine.singletons().get<Recorder>();
  return r ? nlohmann::json(r->recorded()) : nlohmann::json(nullptr);
}

}  // namespace

void add_ads_report(Engine& engine, nlohmann::json& report) {
  report["ad_network"] = recorded<ads::DesktopAdNetwork>(engine);
  report["web_page"] = recorded<ads::DesktopWebPage>(engine);
  const ads::DesktopAdHost* host = engine.singletons().get<ads::DesktopAdHost>();
  if (!host) {
    report["ads"] = nullptr;
    return;
  }
  // Made an array explicitly, since a default JSON value is null and would read as a missing host.
  nlohmann::json calls = nlohmann::json::array();
  for (const ads::HostCall& c : host->recorded())
    calls.push_back(c.argument ? c.method + "(" + *c.argument + ")" : c.method);
  report["ads"] = std::move(calls);
}

}  // namespace rf
