#pragma once
// An empty holder in the arena scene that other behaviours can reach through In().
#include "platform/engine/behaviour.h"

namespace rf {

class UI_Game : public PassiveComponent {
 public:
  static UI_Game* In(const Engine& engine);

  void on_create() override;
  void on_destroy() override;
};

}  // namespace rf
