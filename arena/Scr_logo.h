#pragma once
// The logo: its button action "btnLink" leads nowhere.
#include "platform/engine/behaviour.h"

namespace rf {

class Scr_logo : public Behaviour {
 public:
  void btnLink();

  void on_create() override;
};

}  // namespace rf
