#pragma once
// Engines with a room client, a relay on loopback in a thread, and bounded waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/support/relay_thread.h"
#include "tests/support/wait_until.h"
#include "platform/engine/animator.h"
#include "platform/room/room_client.h"
#include "platform/room/state_stream.h"

namespace rf::test {

// A networked test object: it counts hits (the declared call "C_box", whose x is the damage), streams
// its health, carries an animator flag and lets anyone take it over.
struct Ship : Behaviour, room::StreamedState {
  float hp = 100;
  int hits = 0;
  room::ActorId last_sender = -1;
  static constexpr const char* kHit = "C_box";
  static room::CallArgs damage(float hp) { return {room::Vec3{hp, 0, 0}}; }
  void on_create() override {
    auto* view = object().get<room::NetworkView>();
    view->on_call(kHit, [this](const room::CallInfo& info, const room::CallArgs& args) {
      ++hits;
      last_sender = info.sender;
      hp -= room::value_vec3(args, 0).x;
    });
    view->set_transfer_rule([](room::ActorId) { return true; });
  }
  void write_state(room::StateStream& out) override { out.write(hp); }
  void read_state(room::StateStream& in) override { hp = in.read_float(); }
};

inline void add_test_content(Engine& e) {
  room::register_room_components(e.registry());
  e.registry().add<Ship>("Ship");
  e.registry().add<Animator>("Animator");
  e.content().put_template("Ship", nlohmann::json::parse(R"({
    "name": "Ship", "tag": "Player",
    "components": [{"type": "NetworkView", "sync_transform": true, "sync_bools": ["a_Atk"], "transfer_allowed": true},
                   {"type": "Animator"}, {"type": "Ship"}]})"));
  e.content().put_template("Rock", nlohmann::json::parse(R"({
    "name": "Rock", "components": [{"type": "NetworkView"}]})"));
  e.content().put_scene("arena", nlohmann::json::parse(R"({"objects": []})"));
  e.content().put_scene("other", nlohmann::json::parse(R"({"objects": []})"));
}

// Joins a random room, creating one for 8 when none is free; records the events it sees.
struct RoomWatcher : Behaviour, room::RoomEventHandler {
  int joined = 0, left = 0, disconnected = 0;
  room::DisconnectCause cause = room::DisconnectCause::None;
  void on_join_random_failed(int, const std::string&) override {
    EXPECT_TRUE(engine().module<room::RoomClient>()->create_room({.name = "", .max_players = 8}));
  }
  void on_joined_room() override { ++joined; }
  void on_left_room() override { ++left; }
  void on_disconnected(room::DisconnectCause c) override {
    ++disconnected;
    cause = c;
  }
};

// One peer: an engine with a room client aimed at the relay.
struct Peer {
  explicit Peer(uint16_t port, uint64_t seed = 1, room::RoomClientSettings settings = {})
      : engine(EngineConfig{.seed = seed}) {
    add_test_content(engine);
    room::RegionConfig regions = room::RegionConfig::defaults();
    room::Endpoint relay;
    std::string error;
    EXPECT_TRUE(room::RegionConfig::parse_endpoint("127.0.0.1:" + std::to_string(port), relay, error)) << error;
    regions.override_all(relay);
    auto rc = std::make_unique<room::RoomClient>(engine, regions, test::with_game_calls(std::move(settings)));
    room = rc.get();
    engine.add_module(std::move(rc));
    EXPECT_TRUE(engine.load_scene_now("arena"));
    watcher = engine.create_object("watcher")->add<RoomWatcher>();
    watcher->object().set_persistent(true);
  }
  Engine engine;
  room::RoomClient* room = nullptr;
  RoomWatcher* watcher = nullptr;
};

inline void run_for(std::initializer_list<Peer*> peers, int frames) {
  for (int i = 0; i < frames; ++i) {
    for (Peer* p : peers) p->engine.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline bool join(Peer& p, std::initializer_list<Peer*> all) {
  if (!p.room->connect("eu", "test-1")) return false;
  if (!run_until(all, [&] { return p.room->in_lobby(); })) return false;
  if (!p.room->join_random()) return false;
  return run_until(all, [&] { return p.room->in_room(); });
}

}  // namespace rf::test
