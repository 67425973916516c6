#pragma once
// Shows the bottom banner as soon as it starts.
#include "platform/engine/behaviour.h"

namespace rf {

class admob_bannerOver : public Behaviour {
 public:
  void on_start() override;
};

}  // namespace rf
