/*
 * Reads a face number from the die's orientation, and lets named calls throw the die or put it
 * back. Reading uses the transform alone, so it needs no rigid body. set_Begin restores the pose
 * that on_start records, so on_start must run first.
 */
#include "dice/Scr_Dice.h"

#include "platform/engine/engine.h"

namespace rf {

int Scr_Dice::side_up(Quat q) {
  const float a = dot(forward_axis(q), kWorldUp);
  const float b = dot(right_axis(q), kWorldUp);
  const float c = dot(up_axis(q), kWorldUp);
  // A die balanced on a corner has each axis at about 0.577, under the threshold, and reads 0.
  if (a > kUpThreshold) return 1;
  if (a < -kUpThreshold) return 3;
  if (b > kUpThreshold) return 5;
  if (b < -kUpThreshold) return 2;
  if (c > kUpThreshold) return 4;
  if (c < -kUpThreshold) return 6;
  return 0;
}

void Scr_Dice::on_create() {
  expose("set_Begin", [this] { set_Begin(); });
  expose("Shack", [this] { Shack(); });
  point = CalcSideUp();
}

void Scr_Dice::on_start() {
  rb = Ref<phys::RigidBody3D>(object().get<phys::RigidBody3D>());
  tmp_position = transform().position();
  tmp_rotation = transform().rotation();
  stop_dice = false;
  after("stop_set", kSettleSeconds, [this] { stop_set(); });
}

void Scr_Dice::on_frame() { point = CalcSideUp(); }

void Scr_Dice::set_Begin() {
  transform().set_position(tmp_position);
  if (phys::RigidBody3D* body = rb.get())
    body->set_rotation(tmp_rotation);
  else
    transform().set_rotation(tmp_rotation);
}

void Scr_Dice::Shack() {
  phys::RigidBody3D* body = rb.get();
  Random& random = engine().random();
  // Drawn before the body check, so two random numbers are used up even without a body.
  const int r = random.range(-180, 180);
  const int s = random.range(-360, 360);
  if (!body) return;
  body->set_velocity(kWorldUp * 100.0f + kWorldRight * static_cast<float>(r));
  body->set_rotation(axis_angle(kWorldUp, static_cast<float>(s)));
}

}  // namespace rf
