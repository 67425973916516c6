#pragma once
// What the game asks of the ad prompt controller. The controller registers itself in the engine's
// singletons under this interface (`singletons().set<AdPrompts>(this)`, cleared with `clear(this)`);
// until one exists, requests go to a stand-in that shows nothing, so a match never depends on ads.
#include "platform/engine/engine.h"

namespace rf {

class AdPrompts {
 public:
  virtual ~AdPrompts() = default;
  // An interstitial ad (a level won or lost, a game-over panel shown).
  virtual void ADShowChaPing() = 0;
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

}  // namespace rf
