#pragma once
// A square of the board. Its kind and number are kept for the board's author; landing on a
// square has no effect.
#include "platform/engine/behaviour.h"

namespace rf {

enum class typeHome { none = 0, home = 1, travel = 2, prison = 3, lukky = 4 };

class Scr_Home : public PassiveComponent {
 public:
  int home_int = 0;
};

}  // namespace rf
