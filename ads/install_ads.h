#pragma once
// Puts the ad prompts together on an engine: the desktop host behind the ad bridge, the delivery
// of its messages before each frame, the desktop stand-ins of the ad network plugin and of the
// hosting web page, the controller's settings, and a controller for every run,
// whichever scene it starts in (a scene may bring its own; otherwise one is made from the
// template "AdEmpty" after the scene has loaded, and it survives every later load).
#include <string>

#include "platform/engine/engine.h"

namespace rf {

struct AdChoice {
  std::string host_answer;     // "grant", "fail" or "silent": the host enables rewarded videos; empty: ads stay off
  std::string store = "VIVO";  // the store build the host reports: VIVO, MI or OPPO
  bool keep_log = true;        // false: the controller switches the debug log off (normal play)
};

// False with `error` set for an unknown answer or store build.
[[nodiscard]] bool install_ads(Engine& engine, const AdChoice& choice, std::string& error);

// Makes the controller after a scene load when none is registered (a test's own stand-in counts).
class AdControllerKeeper : public EngineModule {
 public:
  void scene_loaded(Engine& engine, std::string_view scene) override;
};

}  // namespace rf
