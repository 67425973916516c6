#pragma once
// A thrown die: reads the face on top from its orientation every frame, and counts as settled a
// fixed five seconds of game time after it starts, whatever its motion then.
#include "platform/engine/behaviour.h"
#include "platform/engine/geometry3d.h"
#include "platform/physics/rigid_body3d.h"

namespace rf {

class Scr_Dice : public Behaviour {
 public:
  static constexpr const char* kTag = "Dice";
  static constexpr const char* kTemplate = "Dice";
  // A face counts as up when its axis is within about 53.8 degrees of the vertical: the float
  // nearest 0.59, compared strictly.
  static constexpr float kUpThreshold = 0.59f;
  static constexpr float kSettleSeconds = 5;

  Ref<phys::RigidBody3D> rb;
  Vec3 tmp_position{};
  Quat tmp_rotation{};
  int point = 0;  // face on top, 0 when none can be read
  bool stop_dice = false;

  // The face on top for a die with this world rotation: 1..6, or 0 when no axis is near enough
  // to the vertical. Forward is tested first, then right, then up.
  static int side_up(Quat rotation);
  int CalcSideUp() const { return side_up(transform().rotation()); }
  void stop_set() { stop_dice = true; }
  // Back to the pose the die had when it started.
  void set_Begin();
  // Throws the die upward and sideways, turned a random amount about the vertical.
  void Shack();

  void on_create() override;
  void on_start() override;
  void on_frame() override;
};

}  // namespace rf
