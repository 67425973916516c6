#include "ads/install_ads.h"

#include <memory>

#include "ads/AdEmpty.h"
#include "platform/ads/ad_network.h"
#include "platform/ads/desktop_ad_host.h"
#include "platform/ads/host_messages.h"
#include "platform/ads/web_page.h"

namespace rf {

void AdControllerKeeper::scene_loaded(Engine& engine, std::string_view) {
  if (!has_ad_controller(engine)) engine.spawn(AdEmpty::kTemplate);
}

bool install_ads(Engine& engine, const AdChoice& choice, std::string& error) {
  ads::DesktopAdHostSettings host;
  if (!choice.host_answer.empty()) {
    const std::optional<ads::RewardAnswer> answer = ads::parse_reward_answer(choice.host_answer);
    if (!answer) {
      error = "ad host: unknown answer \"" + choice.host_answer + "\" (grant, fail or silent)";
      return false;
    }
    host.answer = *answer;
    // Any recognised answer enables ads, "fail" and "silent" included, so those outcomes can be
    // played through too.
    host.enable_ads = true;
  }
  if (!ads::is_store_build(choice.store)) {
    error = "ad host: unknown store build \"" + choice.store + "\" (VIVO, MI or OPPO)";
    return false;
  }
  host.store = choice.store;
  auto desktop = std::make_shared<ads::DesktopAdHost>(std::move(host));
  engine.singletons().set<ads::DesktopAdHost>(desktop);
  engine.singletons().set<ads::AdBridge>(std::shared_ptr<ads::AdBridge>(desktop));
  // No ad network and no hosting page on a desktop: both only keep what they were asked.
  auto network = std::make_shared<ads::DesktopAdNetwork>();
  engine.singletons().set<ads::DesktopAdNetwork>(network);
  engine.singletons().set<ads::AdNetwork>(std::shared_ptr<ads::AdNetwork>(network));
  auto page = std::make_shared<ads::DesktopWebPage>();
  engine.singletons().set<ads::DesktopWebPage>(page);
  engine.singletons().set<ads::WebPage>(std::shared_ptr<ads::WebPage>(page));
  // Only keep_log is set, so reward_wait_limit keeps its default of 60 real seconds.
  engine.singletons().set<AdSettings>(std::make_shared<AdSettings>(AdSettings{.keep_log = choice.keep_log}));
  engine.add_module(std::make_unique<ads::HostMessageDelivery>());
  engine.add_module(std::make_unique<AdControllerKeeper>());
  return true;
}

}  // namespace rf
