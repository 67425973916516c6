#include "arena/spawn_point.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/physics/physics2d.h"

namespace rf {

SpawnArea::SpawnArea(Engine& engine) : physics_(engine.module<phys::Physics2D>()) {
  if (physics_) walls_ = physics_->mask({SpawnRules::kWallLayer});
  for (const SceneObject* o : engine.find_with_tag(SpawnRules::kFighterTag))
    if (!o->marked_for_destroy()) fighters_.push_back(o->transform().position());
}

bool SpawnArea::in_wall(Vec3 at) const {
  if (!physics_ || walls_ == 0) return false;  // no physics or no wall layer: no walls
  std::array<phys::Overlap2D, 1> hit;
  return physics_->overlap_circle({at.x, at.y}, SpawnRules::kWallMargin, walls_, hit) > 0;
}

float SpawnArea::fighter_clearance(Vec3 at) const {
  float nearest = std::numeric_limits<float>::max();
  for (const Vec3& f : fighters_) nearest = std::min(nearest, planar_distance(at, f));
  return nearest;
}

SpawnBlock SpawnArea::blocked(Vec3 at) const {
  if (in_wall(at)) return SpawnBlock::wall;
  if (fighter_clearance(at) < SpawnRules::kFighterGap) return SpawnBlock::fighter;
  return SpawnBlock::none;
}

Vec3 SpawnArea::choose(const std::function<Vec3()>& draw, int range) const {
  Vec3 best{};
  float best_clearance = -1;  // -1 stands for a wall: any point off the walls beats it
  const auto consider = [&](Vec3 at) {
    const float clearance = in_wall(at) ? -1.0f : fighter_clearance(at);
    if (clearance > best_clearance) {
      best = at;
      best_clearance = clearance;
    }
    return clearance >= SpawnRules::kFighterGap;
  };
  for (int i = 0; i < SpawnRules::kTries; ++i) {
    const Vec3 at = draw();
    if (i == 0) best = at;
    if (consider(at)) return at;
  }
  // A crowded or walled arena: the first free whole-number point of a coarse grid over the square.
  for (int x = -range; x < range; x += SpawnRules::kGridStep)
    for (int y = -range; y < range; y += SpawnRules::kGridStep)
      if (consider({static_cast<float>(x), static_cast<float>(y), 0})) return best;
  return best;
}

Vec3 random_square_point(Random& random, int range) {
  const int x = random.range(-range, range);
  const int y = random.range(-range, range);
  return {static_cast<float>(x), static_cast<float>(y), 0};
}

}  // namespace rf
