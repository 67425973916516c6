#pragma once
// A bot: a room-owned networked fighter with the avatar's economy. This class holds what the rest
// of the arena needs from a bot: the collector's fields (box points, score, health, the hero
// container and its ring, the firing flag), its display name from the instantiation data, the
// "AddScore" target (20 score and 20 box points per kill) and the hero visibility rule of offline
// play. Its decisions (wandering, targeting, building heroes, bullet hits, the per-tick state
// stream) build on this class: they use the fields below and the hooks marked for them.
#include <array>

#include "arena/Collector.h"
#include "platform/engine/layers.h"

namespace rf {

class AI_Control : public Collector {
 public:
  static constexpr int kKillReward = 20;  // score and box points per "AddScore"
  static constexpr int kBoxReward = 20;

  float player_speed = 0;
  Vec3 move_tranform{};
  ObjectRef lock_tranform;
  float size = 0;
  LayerMask layer_mask = 0;
  int mode_ai = 0;
  int step_random = 0;

  int box_reward() const override { return kBoxReward; }
  void AddScore() override;
  // Offline, once a second: hero rings far from the camera are hidden.
  void ShowHero() { show_heroes_near_camera(); }

  void on_create() override;
  void on_frame() override;
  void on_after_frame() override;
};

}  // namespace rf
