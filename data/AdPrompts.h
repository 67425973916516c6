#pragma once
// What the game asks of the ad prompt controller. The controller registers itself in the engine's
// singletons under this interface (`singletons().set<AdPrompts>(this)`, cleared with `clear(this)`);
// until one exists, requests go to a stand-in that shows nothing, so a match never depends on ads.
// The defaults below are that stand-in's answers: no ads, and every reward granted at once.
#include <functional>
#include <string>

#include "platform/engine/engine.h"

namespace rf {

// The store build of the game, as the host activity reports it.
enum class platformName { VIVO = 0, MI = 1, OPPO = 2 };

class AdPrompts {
 public:
  // Runs when a reward is granted. It may run frames later, after a scene load: capture handles
  // (`Ref`, `ObjectRef`) and check them, never raw pointers to scene objects.
  using RewardAction = std::function<void()>;

  virtual ~AdPrompts() = default;
  // An interstitial ad (a level won or lost, a game-over panel shown).
  virtual void ADShowChaPing() = 0;
  // A native ad; every caller in the game passes true.
  virtual void ADShowNative(bool /*apply*/) {}
  // Offers a rewarded video with the question `dialog`; `action` runs once if the reward is granted.
  // The game clock may stand still (time scale 0) while the offer is open.
  virtual void ShowRewardPanel(const std::string& /*dialog*/, RewardAction action) {
    if (action) action();
  }
  // The store build.
  virtual platformName CurrentPlatform() const { return platformName::VIVO; }
  // Shows `LoadingPanle` for one second of real time.
  virtual void Input(ObjectRef /*LoadingPanle*/) {}
  // The loading panel the lobby shows when play starts (the controller's `Loading2`).
  virtual ObjectRef lobby_loading_panel() const { return {}; }
};

// Shows nothing: the stand-in while no ad controller is registered.
class NoAdPrompts : public AdPrompts {
 public:
  void ADShowChaPing() override {}
};

// The registered controller, or the stand-in (made once per engine and kept in its singletons).
inline AdPrompts& ad_prompts(Engine& engine) {
  if (AdPrompts* a = engine.singletons().get<AdPrompts>()) return *a;
  auto stand_in = std::make_shared<NoAdPrompts>();
  AdPrompts& out = *stand_in;
  engine.singletons().set<AdPrompts>(std::move(stand_in));
  return out;
}

// Whether a real controller (not the stand-in) is registered.
inline bool has_ad_controller(const Engine& engine) {
  const AdPrompts* a = engine.singletons().get<AdPrompts>();
  return a && !dynamic_cast<const NoAdPrompts*>(a);
}

}  // namespace rf
