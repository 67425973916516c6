#pragma once
// A reward placeholder a scene may carry; rewards are granted through the ad prompt controller,
// so it does nothing.
#include "platform/engine/behaviour.h"

namespace rf {

class Scr_Reward : public Behaviour {
 public:
  Scr_Reward();
};

}  // namespace rf
