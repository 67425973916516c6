#pragma once
// The rate button: "btnRate" opens the game's page on the store of the platform it runs on
// (iPhone and web builds: the iOS store; Android and anything else: the Android store), through
// the device's address opener in the engine's singletons.
#include <string>

#include "platform/engine/behaviour.h"

namespace rf {

// The store pages; the set-up may put its own in the engine's singletons.
struct StorePages {
  std::string android = "https://play.google.com/store/apps/details?id=com.ringfire.arena";
  std::string ios = "https://apps.apple.com/app/ringfire-arena/id6450000000";
};

class Scr_Rate : public Behaviour {
 public:
  // The page for the engine's platform.
  static std::string page_for(const Engine& engine);

  void btnRate();

  void on_create() override;
};

}  // namespace rf
