#pragma once
// The loading screen after a level result: five seconds of game time, then the lobby in offline
// mode (the room, if any, is given up by the disconnection).
#include "platform/engine/behaviour.h"
#include "platform/engine/routine.h"

namespace rf {

class ads_loading : public Behaviour {
 public:
  static constexpr float kWaitSeconds = 5;

  void on_start() override;

 private:
  Routine loadgo();
};

}  // namespace rf
