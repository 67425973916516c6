#pragma once
// What the game asks of the ad prompt controller for a rewarded ad: offer it with a question
// text, and run `action` once (later, on the main thread) if and when the reward is granted.
// The controller registers itself under this type in the engine's singletons while it lives;
// without one, callers offer nothing.
#include <functional>
#include <string>

#include "platform/engine/engine.h"

namespace rf {

class RewardOffer {
 public:
  virtual ~RewardOffer() = default;
  virtual void ShowRewardPanel(const std::string& dialog, std::function<void()> action) = 0;

  // The registered controller, or null.
  static RewardOffer* In(const Engine& engine) { return engine.singletons().get<RewardOffer>(); }
};

}  // namespace rf
