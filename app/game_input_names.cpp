#include "app/game_input_names.h"

namespace rf::app {

window::InputNames game_input_names() {
  return {.horizontal = "Horizontal",
          .vertical = "Vertical",
          .fire = "Fire1",
          .sticks = {"Move", "Atk"},
          .sticks_tag = "UIControlPlayer"};
}

}  // namespace rf::app
