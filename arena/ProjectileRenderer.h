#pragma once
// Lightweight projectiles that are not scene objects: plain records in one list, aged every frame
// and drawn with instanced drawing, one mesh, one material, one matrix per projectile, at most
// 1023 matrices per call. Nothing here moves them, tests hits or applies damage; the fields for
// that (speed, team, damage, the ray-hit scratch, the splash pool) are carried for whoever does.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/graphics.h"
#include "platform/physics/ray_hit.h"

namespace rf {

struct ProjectileData {
  Vec3 pos;
  Quat rot;
  Vec3 scale{1, 1, 1};
  float experation = 0;  // seconds of life left
  int team = 0;
  float damage = 0;
  float damageScale = 0;

  // Translation x rotation x scale.
  Mat4 renderData() const { return Mat4::trs(pos, rot, scale); }
};

class ProjectileRenderer : public Behaviour {
 public:
  static constexpr int kBatchSize = 1023;  // matrices per instanced call
  static constexpr int kSingleBatchMax = 1022;

  std::string mesh;    // submesh 0 is drawn
  Material material;
  float life = 0;      // seconds given to each new projectile
  float speed = 0;     // carried, not applied
  float damage = 0;    // copied into each new projectile
  std::vector<ProjectileData> projectiles;  // live, in spawn order
  std::vector<ObjectRef> splashPool;
  std::array<phys::RayHit, 1> rayHitBuffer{};
  Vec3 worldPoint;
  Vec3 transPoint;  // forward direction of the projectile last updated
  // This frame's draw batches: consecutive runs of the frame's matrices, which are kept in one
  // block owned by the renderer and handed to the engine's frame record without a copy; by the
  // next frame the record has let go, so steady frames allocate nothing.
  std::vector<std::span<const Mat4>> bufferedData;

  void SpawnProjectile(Vec3 position, Quat rotation, int team, float damageScale);
  void UpdateProjectiles(float tick);
  void BatchAndRender();
  void SpawnSplash(Vec3 worlPoint);

  void on_frame() override;

 private:
  std::shared_ptr<std::vector<Mat4>> matrices_;
};

}  // namespace rf
