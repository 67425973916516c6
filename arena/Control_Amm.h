#pragma once
// The ammo ray: every frame, each bullet with an obstacle of the chosen layers within one unit on
// its world +x side bursts. Only the nearest hit counts; when that is the bullet's own collider
// the bullet flies on.
#include <array>

#include "platform/engine/behaviour.h"
#include "platform/engine/layers.h"
#include "platform/physics/physics2d.h"

namespace rf {

class Control_Amm : public Behaviour {
 public:
  static constexpr float kReach = 1;  // units along world +x

  // Reused for every bullet and frame; hits hold object handles, so stale entries read as absent.
  std::array<phys::RayHit2D, 2> rayHitBuffer{};
  LayerMask layer = 0;                           // the layers that stop bullets

  void on_frame() override;

 private:
  bool blocked(phys::Physics2D& physics, const SceneObject& bullet);
};

}  // namespace rf
