#pragma once
// A small headless arena: the game as the executable sets it up (app/game_setup), by default with
// the room service in offline mode (the local peer alone in its room, master client, owner of all).
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/game_setup.h"
#include "arena/AI_Control.h"
#include "arena/Hero_Control.h"
#include "arena/Player_Control.h"
#include "arena/ScrAmm.h"
#include "data/Scr_GameData.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics2d.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf::test {

// The game's own set-up on a fresh engine; offline unless the options say otherwise.
inline void set_up_engine(Engine& e, const app::GameSetup& setup = {.offline = true}) {
  std::string error;
  ASSERT_TRUE(app::set_up_game(e, setup, error)) << error;
}

// Camera over the origin, the bullet container, the HUD registry and the joystick group.
inline nlohmann::json small_arena_scene() {
  return nlohmann::json::parse(R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera", "size": 30}, {"type": "FollowTarget"}]},
    {"name": "AmmMap", "tag": "AmmMap"},
    {"name": "HUD", "components": [{"type": "UI_Hero", "panel_end": "@PanelEnd"}],
     "children": [{"name": "PanelEnd", "active": false}]},
    {"name": "UIControlPlayer", "tag": "UIControlPlayer"}
  ]})");
}

inline EngineConfig arena_config(PlatformKind platform = PlatformKind::desktop, uint64_t seed = 7) {
  EngineConfig c;
  c.content_root = RINGFIRE_SOURCE_CONTENT;
  c.seed = seed;
  c.platform = platform;
  return c;
}

class ArenaTest : public ::testing::Test {
 protected:
  explicit ArenaTest(PlatformKind platform = PlatformKind::desktop) : e(arena_config(platform)) {
    set_up_engine(e);
    room = e.module<room::RoomClient>();
    physics = e.module<phys::Physics2D>();
  }

  // Offline room joined, then the small arena scene.
  void SetUp() override {
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->create_room({.name = "room"}));
    ASSERT_TRUE(room->in_room());
    e.content().put_scene("arena_test", small_arena_scene());
    ASSERT_TRUE(e.load_scene_now("arena_test"));
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) e.frame();
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  float dt() const { return static_cast<float>(e.step()); }

  Player_Control* avatar(Vec3 at = {}) {
    SceneObject* o = room->instantiate("Player", at, Quat::identity());
    return o ? o->get<Player_Control>() : nullptr;
  }
  AI_Control* bot(Vec3 at = {}, std::string name = "敌人123") {
    SceneObject* o = room->instantiate_room_object("AI001", at, Quat::identity(), 0, {name});
    return o ? o->get<AI_Control>() : nullptr;
  }
  // A hero unit built for `owner` the way the roster builds one: far away, then settled by the unit.
  Hero_Control* hero(const std::string& template_name, const Collector& owner) {
    const room::NetworkView* v = owner.object().get<room::NetworkView>();
    SceneObject* o = room->instantiate(template_name, {500, 500, 0}, Quat::identity(), 0, {v ? v->id() : 0});
    return o ? o->get<Hero_Control>() : nullptr;
  }
  ScrAmm* bullet(Vec3 at, const Collector* shooter, const std::string& template_name = "Amm/Rifle") {
    SceneObject* o = e.spawn(template_name, at);
    if (!o) return nullptr;
    auto* b = o->get<ScrAmm>();
    if (shooter) b->player_ref = shooter->object().ref();
    return b;
  }

  Engine e;
  room::RoomClient* room = nullptr;
  phys::Physics2D* physics = nullptr;
};

}  // namespace rf::test
