// One arena frame of physics: fighters (and their hero units) moved by transform, bullets flying
// by velocity and replaced as they expire, boxes standing still; then the step. A second case
// adds each bullet's 1-unit +x ray per frame.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "physics/world2d.h"

namespace rf::phys {
namespace {

constexpr float kDt = 1.0f / 60;
constexpr float kArena = 200;
constexpr float kBulletSpeed = 40;
// At 40 units a second, 120 frames of 1/60 second carry a bullet 80 units if nothing stops it.
constexpr int kBulletLifeFrames = 120;

LayerMatrix arena_layers() {
  std::string error;
  return *LayerMatrix::from_json(nlohmann::json::parse(R"({
    "layers": ["Default", "PlayerMe", "Player", "HeroMe", "Hero", "Amm", "Box", "Wall"],
    "ignore": [["Hero", "HeroMe"], ["Box", "Box"], ["Wall", "Box"], ["Hero", "Player"], ["Hero", "Hero"]]
  })"), error);
}

struct Bullet {
  BodyId id;
  // The value of frame_ when fired; the first bullets get zero or negative values, as if fired
  // earlier.
  int born = 0;
};

// Owns the world and the handles of the bodies it moves. Bullets start from fighters, so the
// constructor must add fighters before it fires.
class Arena {
 public:
  Arena(int fighters, int heroes_per_fighter, int boxes, int bullets)
      : world_(arena_layers()), heroes_per_fighter_(heroes_per_fighter), bullets_wanted_(bullets) {
    for (int i = 0; i < boxes; ++i) add_box();
    for (int i = 0; i < fighters; ++i) add_fighter(i);
    // Spreads the births so that expiries do not all fall in one frame: with 1000 bullets, born
    // runs from 0 down to -119, and 8 or 9 bullets expire per frame.
    for (int i = 0; i < bullets; ++i) fire(-(i * kBulletLifeFrames) / bullets);
  }

  // Fighters move before bullets are replaced, so new bullets start from this frame's positions,
  // and the step then sees both changes.
  void frame() {
    ++frame_;
    move_fighters();
    replace_expired_bullets();
    world_.step(kDt);
    contacts_ += world_.begun_contacts().size();
  }

  int ammo_rays() {
    int stopped = 0;
    for (const Bullet& b : bullets_) {
      const Transform2D t = world_.transform(b.id);
      // The mask includes layer 5, the bullets' own, so a first hit on the bullet itself must not
      // count as stopped.
      stopped += world_.ray_cast(t.x, t.y, 1, 0, 1, ray_mask_, hits_, 2) > 0 && hits_[0].body != b.id;
    }
    return stopped;
  }

  size_t contacts() const { return contacts_; }
  size_t bodies() const { return world_.body_count(); }

 private:
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }

  void add_box() {
    BodyDef def;
    def.type = BodyType::fixed;
    def.x = uniform(-kArena, kArena);
    def.y = uniform(-kArena, kArena);
    def.layer = 6;
    world_.create_body(def);
  }

  // Heroes reuse the fighter's def, so they share its shape and user_data. They go into one flat
  // list, where fighter i's heroes start at i * heroes_per_fighter_; move_fighters relies on that
  // order.
  void add_fighter(int i) {
    BodyDef def;
    def.shape = ShapeKind::circle;
    def.radius = 1;
    def.layer = 2;
    def.user_data = static_cast<uint64_t>(i);
    // Centres stay within 150, so with the circling radius of 30 a fighter keeps within 180 of the
    // middle on each axis.
    centres_.push_back({uniform(-150, 150), uniform(-150, 150)});
    fighters_.push_back(world_.create_body(def));
    def.radius = 0.8f;
    def.layer = 4;
    for (int h = 0; h < heroes_per_fighter_; ++h) heroes_.push_back(world_.create_body(def));
  }

  // Each fighter circles its centre; its heroes stand on rings of 6 and 12 around it.
  void move_fighters() {
    for (size_t i = 0; i < fighters_.size(); ++i) {
      // A turn of 0.01 radians a frame at radius 30 moves a fighter about 0.3 units per frame;
      // adding i gives each one a different starting angle.
      const float a = 0.01f * static_cast<float>(frame_) + static_cast<float>(i);
      const float x = centres_[i].x + 30 * std::cos(a), y = centres_[i].y + 30 * std::sin(a);
      world_.set_transform(fighters_[i], x, y, a);
      for (int h = 0; h < heroes_per_fighter_; ++h) {
        const float ring = h < 6 ? 4.0f : 7.0f;
        // Spacing is a sixth of a turn on the inner ring and a twelfth on the outer. Hero 7 stands
        // at radius 7 and angle 0.7854 + 0.5236 = 1.309. From hero 18 on, the positions would
        // repeat those of the outer ring.
        const float angle = h < 6 ? static_cast<float>(h) * 1.0472f : 0.7854f + static_cast<float>(h - 6) * 0.5236f;
        world_.set_transform(heroes_[i * static_cast<size_t>(heroes_per_fighter_) + static_cast<size_t>(h)],
                             x + ring * std::sin(angle), y + ring * std::cos(angle), a);
      }
    }
  }

  void fire(int born) {
    // The modulo needs at least one fighter.
    const size_t shooter = static_cast<size_t>(random_() % fighters_.size());
    const Transform2D from = world_.transform(fighters_[shooter]);
    BodyDef def;
    def.shape = ShapeKind::circle;
    def.radius = 0.2f;
    def.layer = 5;
    def.x = from.x;
    def.y = from.y;
    const BodyId id = world_.create_body(def);
    const float a = uniform(0, 6.2831853f);
    world_.set_velocity(id, kBulletSpeed * std::cos(a), kBulletSpeed * std::sin(a));
    bullets_.push_back({id, born});
  }

  // Compacts the list in place: kept never passes the element being read, so no unread bullet is
  // overwritten. New shots wait until the loop has ended, because fire appends to the same vector
  // and could invalidate the iteration.
  void replace_expired_bullets() {
    size_t kept = 0;
    for (const Bullet& b : bullets_) {
      if (frame_ - b.born >= kBulletLifeFrames)
        world_.destroy_body(b.id);
      else
        bullets_[kept++] = b;
    }
    bullets_.resize(kept);
    while (static_cast<int>(bullets_.size()) < bullets_wanted_) fire(frame_);
  }

  struct Point {
    float x, y;
  };
  World2D world_;
  // The fixed seed repeats the same sequence of draws for each Arena, so the order of calls that
  // draw from it is part of the setup.
  std::mt19937 random_{12345};
  int heroes_per_fighter_;
  int bullets_wanted_;
  int frame_ = 0;
  std::vector<BodyId> fighters_, heroes_;
  std::vector<Point> centres_;
  std::vector<Bullet> bullets_;
  size_t contacts_ = 0;
  // Bits 5 and 7, Amm and Wall in the layer list; boxes, on layer 6, are left out.
  LayerMask ray_mask_ = (1u << 5) | (1u << 7);
  RayHit hits_[2];
};

// Args: fighters, heroes per fighter, boxes, bullets. Twice the load doubles every count.
void BM_ArenaFrame(benchmark::State& state) {
  Arena arena(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
              static_cast<int>(state.range(3)));
  // A bullet born at frame 0 expires at frame 120, so by the end of this loop all the initial
  // bullets have been replaced.
  for (int i = 0; i < 120; ++i) arena.frame();  // past the first wave of expiries
  // Taken after the warm-up so that begins/frame covers the timed frames alone.
  const size_t warm_contacts = arena.contacts();
  for (auto _ : state) arena.frame();
  // For 50 fighters with 18 heroes each, 200 boxes and 1000 bullets this should be 50 + 900 + 200
  // + 1000 = 2150.
  state.counters["bodies"] = static_cast<double>(arena.bodies());
  state.counters["begins/frame"] =
      static_cast<double>(arena.contacts() - warm_contacts) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ArenaFrame)
    ->ArgNames({"fighters", "heroes", "boxes", "bullets"})
    ->Args({50, 0, 200, 1000})
    ->Args({50, 18, 200, 1000})
    ->Args({100, 18, 400, 2000})
    ->Unit(benchmark::kMicrosecond);

// Each bullet's 1-unit +x ray, two hits kept, as the bullets' check runs it every frame.
void BM_AmmoRays(benchmark::State& state) {
  const int load = static_cast<int>(state.range(0));
  Arena arena(50 * load, 18, 200 * load, 1000 * load);
  for (int i = 0; i < 120; ++i) arena.frame();
  int stopped = 0;
  // No frame runs between iterations, so each one casts the same rays from the same positions.
  for (auto _ : state) stopped += arena.ammo_rays();
  state.counters["rays"] = 1000.0 * load;
  // Keeps the compiler from dropping the ray results as unused.
  benchmark::DoNotOptimize(stopped);
}
BENCHMARK(BM_AmmoRays)->ArgName("load")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rf::phys
