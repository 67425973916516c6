#pragma once
// The counterpart of html_adsOff; video ads stay as the page has them, so it does nothing.
#include "platform/engine/behaviour.h"

namespace rf {

class html_adsOn : public Behaviour {
 public:
  html_adsOn();
};

}  // namespace rf
