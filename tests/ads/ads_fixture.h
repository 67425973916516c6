#pragma once
// The ad prompts as the executable puts them together (app/game_setup): the desktop host behind
// the bridge, offline, with the log kept on unless a test says otherwise.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ads/AdEmpty.h"
#include "app/game_setup.h"
#include "platform/ads/desktop_ad_host.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_controls.h"

namespace rf::test {

inline constexpr const char* kRewardDialog = "AdEmpty/CustomCanvas/Panel/RewardDialog";
inline constexpr const char* kLoopDialog = "AdEmpty/CustomCanvas/Panel/LoopDialog";

class AdsTest : public ::testing::Test {
 protected:
  // A fresh engine set up like the game, standing in an empty scene "plain" with its controller.
  void start(app::GameSetup setup = {}, PlatformKind platform = PlatformKind::desktop) {
    setup.offline = true;
    EngineConfig config;
    config.content_root = RINGFIRE_SOURCE_CONTENT;
    config.platform = platform;
    engine = std::make_unique<Engine>(config);
    std::string error;
    ASSERT_TRUE(app::set_up_game(*engine, setup, error)) << error;
    e().content().put_scene("plain", nlohmann::json::parse(R"({"objects": []})"));
    ASSERT_TRUE(e().load_scene_now("plain"));
    ASSERT_NE(ads(), nullptr);
    e().frame();  // the controller starts; the host's first messages arrive
  }
  // Ads enabled by the host, which answers rewarded videos with `answer`.
  void start_with_host(const char* answer, const char* store = "VIVO") {
    start({.ad_host = answer, .store = store});
  }

  Engine& e() { return *engine; }
  AdEmpty* ads() { return AdEmpty::Instance(e()); }
  ads::DesktopAdHost& host() { return *e().singletons().get<ads::DesktopAdHost>(); }
  float scale() { return e().clock().time_scale(); }
  bool shown(const std::string& path) {
    SceneObject* o = e().find(path);
    return o && o->active();
  }
  bool click(const std::string& path) {
    SceneObject* o = e().find(path);
    Button* b = o ? o->get<Button>() : nullptr;
    return b && b->click();
  }
  // The host's calls since the start, "Method" or "Method(argument)".
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const ads::HostCall& c : host().recorded())
      out.push_back(c.argument ? c.method + "(" + *c.argument + ")" : c.method);
    return out;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) e().frame();
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

  std::unique_ptr<Engine> engine;
};

}  // namespace rf::test
