#pragma once
// A full offline arena for benchmarks: fighters (bots, and optionally avatars of the local player)
// each carrying the 18 heroes of the catalogue, a box supply kept topped up, fighters kept alive and
// lost heroes rebuilt once a second between frames, so the load stays put. The headless arena bench
// and the window bench both drive it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "arena/AI_Control.h"
#include "arena/Collector.h"
#include "arena/FollowTarget.h"
#include "arena/Hero_Control.h"
#include "data/Scr_GameData.h"
#include "platform/engine/engine.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf::bench {

using nlohmann::json;

constexpr int kHeroesEach = 18;
// Past the bots' first decisions (3 s after they are made, spread over their timer phases): the
// start-up burst of every bot locking on and its heroes opening fire is not the steady load.
constexpr int kWarmupFrames =
    static_cast<int>((AI_Control::kFirstDecision + AI_Control::kTimerSpread + 1) * 60);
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
    if (!room_->create_room({.name = "bench"})) throw std::runtime_error("no offline room");
    engine_.content().put_scene("bench_arena", arena_scene());
    if (!engine_.load_scene_now("bench_arena"))
      throw std::runtime_error("bench scene: " + [&] { std::string all; for (const auto& l : engine_.log().recent()) all += l + " / "; return all; }());
    catalogue_ = Scr_GameData::In(engine_);
    for (int i = 0; i < load_.fighters; ++i) add_fighter(i);
    // The camera follows no avatar: it stays where the scene put it.
    if (FollowTarget* follow = FollowTarget::In(engine_)) follow->target = {};
    engine_.input().set_button("Fire1", load_.avatars > 0);
    top_up();
  }

  void frame() { engine_.frame(); }
  Engine& engine() { return engine_; }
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
    drop_links(scene);
    return scene;
  }
  // Wiring to the removed controllers (the exit button's action) goes with them.
  static void drop_links(json& j) {
    if (j.is_object()) {
      for (auto it = j.begin(); it != j.end();) {
        auto is_link = [](const json& v) {
          return v.is_string() && (v.get<std::string>().rfind("@/RoomController", 0) == 0 ||
                                   v.get<std::string>().rfind("@/Map", 0) == 0);
        };
        const bool link = is_link(*it) || (it->is_array() && std::any_of(it->begin(), it->end(), is_link));
        if (link) it = j.erase(it);
        else drop_links(*it++);
      }
    } else if (j.is_array()) {
      for (auto& v : j) drop_links(v);
    }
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

inline double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

}  // namespace rf::bench
