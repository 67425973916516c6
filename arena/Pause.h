#pragma once
// The pause buttons: "GamePause" stops the game clock (time scale 0), "GameResume" runs it again.
#include "platform/engine/behaviour.h"

namespace rf {

class Pause : public Behaviour {
 public:
  void GamePause();
  void GameResume();

  void on_create() override;
};

}  // namespace rf
