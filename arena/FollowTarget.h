#pragma once
// Keeps the arena camera over the local avatar: after each frame it covers a fixed fraction of
// the remaining distance in x and y (not scaled by the frame time), keeping its own z.
#include "platform/engine/behaviour.h"

namespace rf {

class FollowTarget : public Behaviour {
 public:
  static FollowTarget* In(const Engine& engine);

  ObjectRef target;  // empty (or destroyed) until the local avatar exists: the camera stays put
  float smoothTime = 0.15f;

  void on_create() override;
  void on_destroy() override;
  void on_after_frame() override;
};

}  // namespace rf
