// A headless offline arena under load: fighters (bots) each carrying the 18 heroes of the catalogue,
// all firing, and a box supply kept topped up. Each benchmark iteration is one engine frame; the
// counters give the median and p99 frame time over the measured frames and the live bullets.
//
//   spread: fighters spread evenly over the arena (a jittered grid, so twice the fighters put twice
//           as many near the camera), the camera over its centre; rings farther than 60 units from
//           the camera are inactive, as in the game.
//   crowd:  every fighter within 55 units of the camera, so every hero fires: the worst case.
//   mixed:  BM_MixedFrame: of the fighters, 8 in 50 are avatars of the local player firing with
//           "Fire1", the rest bots running their whole logic (sensor and lock, wander and chase,
//           hero choice and building, the state stream), all starting as in crowd. The scene has
//           no camera, so no ring is ever hidden: everything fires wherever the bots walk.
//
// Bots run their own logic in every run: they walk, lock onto the nearest fighter and fire while
// they hold a target. Fighters are kept alive (health topped up) and hero units lost in fights are
// rebuilt once a second between frames (as bots rebuild them), so the load stays put; that upkeep
// is not timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "app/game_setup.h"
#include "arena/AI_Control.h"
#include "arena/FollowTarget.h"
#include "arena/Hero_Control.h"
#include "data/Scr_GameData.h"
#include "platform/engine/engine.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kHeroesEach = 18;
// Past the bots' first decisions (3 s after they are made, all in one frame): the start-up burst
// of every bot locking on and its heroes opening fire at once is not the steady load.
constexpr int kWarmupFrames = static_cast<int>((AI_Control::kFirstDecision + 1) * 60);
constexpr int kMeasuredFrames = 600;
constexpr int kRebuildFrames = 60;

struct Load {
  int fighters;
  int boxes;
  bool crowd;
  int avatars = 0;          // of the fighters, this many are avatars
  bool every_ring = false;  // no camera: no ring is hidden for its distance
};

constexpr float kUndying = 1e9f;  // fighters' health: a death would change the load

class BenchArena {
 public:
  explicit BenchArena(Load load) : load_(load), engine_(config()), random_(99) {
    std::string error;
    if (!app::set_up_game(engine_, {.offline = true}, error)) throw std::runtime_error(error);
    room_ = engine_.module<room::RoomClient>();
    room_->create_room({.name = "bench"});
    engine_.content().put_scene("bench_arena", arena_scene());
    if (!engine_.load_scene_now("bench_arena")) throw std::runtime_error("bench scene");
    catalogue_ = Scr_GameData::In(engine_);
    for (int i = 0; i < load_.fighters; ++i) add_fighter(i);
    // The camera follows no avatar: it stays where the scene put it.
    if (FollowTarget* follow = FollowTarget::In(engine_)) follow->target = {};
    engine_.input().set_button("Fire1", load_.avatars > 0);
    top_up();
  }

  void frame() { engine_.frame(); }
  // Between frames: boxes back to the target count, fighters kept alive, lost heroes rebuilt once a
  // second (bots also rebuild by themselves: they are never short of box points).
  void maintain(int frame_number) {
    top_up_boxes();
    for (const Ref<Collector>& f : fighters_)
      if (Collector* c = f.get()) {
        c->player_hp = kUndying;
        c->player_box = 1000000;
      }
    if (frame_number % kRebuildFrames == 0) top_up();
  }
  size_t bullets() const { return engine_.count_with_tag("Amm"); }
  size_t firing_heroes() const { return engine_.count_with_tag("Hero"); }
  int local_units() const { return local_units_; }

 private:
  static EngineConfig config() {
    EngineConfig c;
    c.content_root = RINGFIRE_SOURCE_CONTENT;
    c.seed = 5;
    return c;
  }
  // The game scene without its room controller and spawner: the bench places everything itself.
  json arena_scene() {
    json scene = engine_.content().read_json("scenes/room_game.json");
    auto& objects = scene["objects"];
    const bool every_ring = load_.every_ring;
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [every_ring](const json& o) {
                                   return o["name"] == "RoomController" || o["name"] == "Map" ||
                                          (every_ring && o.value("tag", "") == "MainCamera");
                                 }),
                  objects.end());
    return scene;
  }
  Vec3 place(int range) {
    return {static_cast<float>(random_.range(-range, range)), static_cast<float>(random_.range(-range, range)), 0};
  }
  // Cell `i` of a grid over the bots' square, visited in a shuffled order, with some jitter.
  Vec3 spread_place(int i) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(load_.fighters))));
    if (cells_.empty()) {
      for (int c = 0; c < side * side; ++c) cells_.push_back(c);
      for (size_t c = cells_.size(); c > 1; --c)
        std::swap(cells_[c - 1], cells_[static_cast<size_t>(random_.range(0, static_cast<int>(c)))]);
    }
    const float cell = 360.0f / static_cast<float>(side);
    const int c = cells_[static_cast<size_t>(i)];
    const auto jitter = [&] { return random_.range_float(-cell / 4, cell / 4); };
    return {-180 + cell * (static_cast<float>(c % side) + 0.5f) + jitter(),
            -180 + cell * (static_cast<float>(c / side) + 0.5f) + jitter(), 0};
  }
  void add_fighter(int i) {
    Vec3 at = spread_place(i);
    if (load_.crowd) {
      const float angle = random_.range_float(0, 6.2831853f), r = 55 * std::sqrt(random_.value());
      at = {r * std::cos(angle), r * std::sin(angle), 0};
    }
    // Avatars spread through the list, so that they stand among the bots.
    const bool avatar = load_.avatars > 0 && i % (load_.fighters / load_.avatars) == 0 &&
                        i / (load_.fighters / load_.avatars) < load_.avatars;
    SceneObject* o = avatar ? room_->instantiate("Player", at, Quat::identity())
                            : room_->instantiate_room_object("AI001", at, Quat::identity(), 0, {std::string("敌人100")});
    if (!o) throw std::runtime_error("cannot make a fighter");
    auto* fighter = o->get<Collector>();
    fighter->player_hp = kUndying;
    fighter->transform().set_rotation(Quat::from_z_degrees(random_.range_float(0, 360)));
    fighters_.push_back(Ref<Collector>(fighter));
  }
  // Builds each fighter's missing heroes. Networked like the game's while the local player's
  // identity numbers last (999), then as local units settled by hand.
  void top_up() {
    for (const Ref<Collector>& f : fighters_) {
      Collector* fighter = f.get();
      if (!fighter) continue;
      for (int i = static_cast<int>(fighter->hero_count()); i < kHeroesEach; ++i) add_hero(*fighter, i);
    }
  }
  void add_hero(Collector& fighter, int index) {
    const std::string name = catalogue_->hero_data[static_cast<size_t>(index)].unit_template();
    if (room_->instantiate(name, {0, 0, 0}, Quat::identity(), 0, {fighter.view()->id()})) return;
    if (SceneObject* o = engine_.spawn(name)) {
      o->get<Hero_Control>()->settle_in(fighter);
      ++local_units_;
    }
  }
  void top_up_boxes() {
    for (size_t n = engine_.count_with_tag("Box"); n < static_cast<size_t>(load_.boxes); ++n)
      engine_.spawn("Box", place(200));
  }

  Load load_;
  Engine engine_;
  Random random_;
  room::RoomClient* room_ = nullptr;
  const Scr_GameData* catalogue_ = nullptr;
  std::vector<Ref<Collector>> fighters_;
  std::vector<int> cells_;
  int local_units_ = 0;
};

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

void measure(benchmark::State& state, const Load& load) {
  BenchArena arena(load);
  int n = 0;
  for (; n < kWarmupFrames; ++n) {
    arena.maintain(n);
    arena.frame();
  }
  std::vector<double> ms;
  double bullets = 0, heroes = 0;
  for (auto _ : state) {
    arena.maintain(n++);
    const auto t0 = Clock::now();
    arena.frame();
    const double d = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(d);
    ms.push_back(d * 1000);
    bullets += static_cast<double>(arena.bullets());
    heroes += static_cast<double>(arena.firing_heroes());
  }
  const double frames = static_cast<double>(ms.size());
  state.counters["median_ms"] = quantile(ms, 0.5);
  state.counters["p99_ms"] = quantile(ms, 0.99);
  state.counters["bullets"] = bullets / frames;
  state.counters["active_heroes"] = heroes / frames;
  state.counters["local_units"] = arena.local_units();
}

void BM_ArenaFrame(benchmark::State& state) {
  measure(state, {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0});
}

// 8 avatars in 50 fighters, the rest bots with their whole logic, 4 boxes per fighter, all firing.
void BM_MixedFrame(benchmark::State& state) {
  const int fighters = static_cast<int>(state.range(0));
  measure(state, {.fighters = fighters,
                  .boxes = fighters * 4,
                  .crowd = true,
                  .avatars = std::max(1, fighters * 8 / 50),
                  .every_ring = true});
}

BENCHMARK(BM_ArenaFrame)
    ->ArgNames({"fighters", "boxes", "crowd"})
    ->Args({50, 200, 0})
    ->Args({100, 400, 0})
    ->Args({50, 200, 1})
    ->Args({100, 400, 1})
    ->Iterations(kMeasuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MixedFrame)
    ->ArgNames({"fighters"})
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Iterations(kMeasuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rf

BENCHMARK_MAIN();
