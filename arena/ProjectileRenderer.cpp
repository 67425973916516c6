#include "arena/ProjectileRenderer.h"

#include "platform/engine/engine.h"

namespace rf {
namespace {

// The unit forward axis (0, 0, 1) turned by q, without the general rotation's two products.
Vec3 forward_of(const Quat& q) {
  return {2 * (q.x * q.z + q.w * q.y), 2 * (q.y * q.z - q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y)};
}

}  // namespace

void ProjectileRenderer::SpawnProjectile(Vec3 position, Quat rotation, int team, float damageScale) {
  projectiles.push_back({position, rotation, {1, 1, 1}, life, team, damage, damageScale});
}

void ProjectileRenderer::UpdateProjectiles(float tick) {
  // Ageing and culling in one pass: survivors slide down over the dead, keeping their order.
  // Only the last survivor's forward direction is left in transPoint, so only it is computed.
  size_t kept = 0;
  for (size_t i = 0, n = projectiles.size(); i < n; ++i) {
    ProjectileData& p = projectiles[i];
    p.experation -= tick;
    if (p.experation > 0) {
      if (kept != i) projectiles[kept] = p;
      ++kept;
    }
  }
  if (kept > 0) transPoint = forward_of(projectiles[kept - 1].rot);
  projectiles.resize(kept);
}

void ProjectileRenderer::BatchAndRender() {
  const size_t count = projectiles.size();
  if (count == 0) return;
  bufferedData.clear();
  // A block still shared (drawn twice in one frame, or kept by a draw list) is left to its holders.
  if (!matrices_ || matrices_.use_count() > 1) matrices_ = std::make_shared<std::vector<Mat4>>();
  std::vector<Mat4>& block = *matrices_;
  block.resize(count);
  Mat4* out = block.data();
  const ProjectileData* in = projectiles.data();
  for (size_t i = 0; i < count; ++i) out[i] = in[i].renderData();
  const std::span<const Mat4> all(block);
  if (count <= kSingleBatchMax) {
    bufferedData.push_back(all);
  } else {
    for (size_t i = 0; i < count; i += kBatchSize)
      bufferedData.push_back(all.subspan(i, i + kBatchSize < count ? kBatchSize : count - i));
  }
  Graphics& graphics = engine().graphics();
  for (const std::span<const Mat4>& batch : bufferedData)
    graphics.draw_mesh_instanced(mesh, 0, material, matrices_, static_cast<size_t>(batch.data() - all.data()),
                                 static_cast<int>(batch.size()));
}

void ProjectileRenderer::SpawnSplash(Vec3 /*worlPoint*/) {}

void ProjectileRenderer::on_frame() {
  UpdateProjectiles(engine().clock().delta());
  BatchAndRender();
}

}  // namespace rf
