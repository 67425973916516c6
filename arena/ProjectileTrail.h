#pragma once
// A faint trail behind the arena's bullets: every few frames it drops a short-lived spark where
// each bullet is, through the projectile renderer. It only reads the bullets, so play is untouched.
#include <string>

#include "arena/ProjectileRenderer.h"
#include "platform/engine/behaviour.h"

namespace rf {

class ProjectileTrail : public Behaviour {
 public:
  Ref<ProjectileRenderer> renderer;
  std::string tag = "Amm";
  int every_frames = 2;        // one spark per bullet every this many frames
  float spark_scale = 0.35f;   // of the renderer's unit mesh
  size_t max_live = 20000;     // no sparks are added while the renderer holds this many

  void on_frame() override;

 private:
  int frames_ = 0;
};

}  // namespace rf
