#pragma once
// Where a fighter (an avatar or a bot) may appear: on floor that no wall covers and clear of every
// other fighter. The caller's own draw gives the candidates, so a free first draw is taken as it
// is and the spawn ranges keep their meaning; a refused one is drawn again a bounded number of
// times. When no draw is free, a coarse grid over the square is searched for a free point, and in
// a full arena the point off the walls farthest from any fighter is taken: a spawn always happens.
#include <functional>
#include <vector>

#include "platform/engine/engine.h"

namespace rf::phys {
class Physics2D;
}

namespace rf {

struct SpawnRules {
  static constexpr float kFighterGap = 15;   // two full rings of 18 heroes (radius 7 each) stay apart
  static constexpr float kWallMargin = 2;    // a fighter's body (radius 1.5) off the wall's face
  static constexpr int kTries = 16;          // draws before the grid search
  static constexpr int kGridStep = 8;        // spacing of the grid searched when no draw was free
  static constexpr const char* kWallLayer = "Wall";
  static constexpr const char* kFighterTag = "Player";
};

enum class SpawnBlock { none, wall, fighter };

// What the arena looks like to a spawn: the walls (through the physics module's colliders on the
// wall layer) and the fighters present when it is made.
class SpawnArea {
 public:
  explicit SpawnArea(Engine& engine);

  SpawnBlock blocked(Vec3 at) const;
  bool in_wall(Vec3 at) const;
  // Planar distance to the nearest fighter; a large value when there is none.
  float fighter_clearance(Vec3 at) const;

  // The first free point `draw` gives in SpawnRules::kTries draws, else the first free point of
  // the grid over the square -range..range-1, else the best point seen (the fallback above).
  Vec3 choose(const std::function<Vec3()>& draw, int range) const;

 private:
  phys::Physics2D* physics_ = nullptr;
  LayerMask walls_ = 0;
  std::vector<Vec3> fighters_;
};

// A whole-number point of the square -range..range-1 on x and y (x drawn first), z = 0.
Vec3 random_square_point(Random& random, int range);

}  // namespace rf
