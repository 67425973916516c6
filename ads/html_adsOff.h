#pragma once
// In a web build, tells the hosting page to switch its video ads off when it starts: the page's
// script function "offVideoAds" with "offVideo".
#include "platform/engine/behaviour.h"

namespace rf {

class html_adsOff : public Behaviour {
 public:
  static constexpr const char* kFunction = "offVideoAds";
  static constexpr const char* kArgument = "offVideo";

  void on_start() override;
};

}  // namespace rf
