#pragma once
// Two game peers in "room_game" against a real relay on loopback, for tests about who keeps what
// when fighters die or players leave: the first peer is the master client and runs the room's bots.
// The bots are held still (no moving, no targets, no building, no more of them) so that only what a
// test does changes their rings.
#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "arena/Control_Map.h"
#include "arena/UI_Hero.h"
#include "arena/arena_report.h"
#include "arena/player_kills.h"
#include "arena_fixture.h"
#include "platform/room/session.h"
#include "tests/support/relay_thread.h"
#include "tests/support/wait_until.h"

namespace rf::test::online {

struct KillTally : PlayerKillCounter {
  int kills = 0;
  void count_player_kill() override { ++kills; }
};

struct Peer {
  Peer(uint16_t port, uint64_t seed) : engine(arena_config(PlatformKind::desktop, seed)) {
    set_up_engine(engine, {.relay = "127.0.0.1:" + std::to_string(port)});
    room = engine.module<room::RoomClient>();
  }
  Player_Control* local() const {
    const UI_Hero* hud = UI_Hero::In(engine);
    return hud ? hud->player.get() : nullptr;
  }
  // This peer's copy of the other peer's avatar.
  Player_Control* remote() {
    Player_Control* found = nullptr;
    engine.for_each_behaviour([&](Behaviour& b) {
      if (auto* p = dynamic_cast<Player_Control*>(&b); p && !p->owned_here() && !p->object().marked_for_destroy())
        found = p;
    });
    return found;
  }
  nlohmann::json report() {
    nlohmann::json r;
    add_arena_report(engine, r);
    return r;
  }
  // This peer's live copy of the networked object `id`, or null.
  SceneObject* object(room::ViewId id) const {
    room::NetworkView* v = room->find_view(id);
    return v && !v->object().marked_for_destroy() ? &v->object() : nullptr;
  }
  AI_Control* bot(room::ViewId id) const {
    SceneObject* o = object(id);
    return o ? o->get<AI_Control>() : nullptr;
  }
  std::vector<AI_Control*> bots() {
    std::vector<AI_Control*> out;
    engine.for_each_behaviour([&](Behaviour& b) {
      if (auto* a = dynamic_cast<AI_Control*>(&b); a && !a->object().marked_for_destroy()) out.push_back(a);
    });
    return out;
  }
  // The identity numbers of a fighter's units, in ring order.
  static std::vector<room::ViewId> units_of(const Collector& c) {
    std::vector<room::ViewId> out;
    for (const Transform* t : c.hero_container()->children())
      if (const auto* v = t->object().get<room::NetworkView>()) out.push_back(v->id());
    return out;
  }
  // Whether the room, as this peer mirrors it, still holds the object.
  bool room_holds(room::ViewId id) { return room->session().object(id) != nullptr; }
  // A still bullet of `shooter` at `at` on this peer, marked as a human player's hero bullet when `human`.
  ObjectRef shoot(Vec3 at, const Collector& shooter, float atk, bool human) {
    SceneObject* o = engine.spawn("Amm/Rifle", at);
    o->get<ScrAmm>()->player_ref = shooter.object().ref();
    o->get<ScrAmm>()->atk = atk;
    if (human) o->transform().find_child(ScrAmm::kModelChild)->object().set_tag(Hero_Control::kShooterTag);
    return o->ref();
  }
  Engine engine;
  room::RoomClient* room = nullptr;
  std::shared_ptr<KillTally> tally = std::make_shared<KillTally>();  // counts the local player's kills once the arena is up, in place of the match outcome
};

// Frames the peers (about a millisecond of wall time apart) until `done` or a generous deadline.
using test::run_until;

inline void run_for_frames(std::initializer_list<Peer*> peers, int frames) {
  for (int i = 0; i < frames; ++i) {
    for (Peer* p : peers) p->engine.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Two peers, Ann and Bob, and a relay on loopback; `enter` takes a peer into "room_game", whose room
// controller joins a random room of `version` (or makes one).
class OnlinePeers : public ::testing::Test {
 protected:
  OnlinePeers(uint64_t seed_a, uint64_t seed_b, std::string version)
      : a{relay.port(), seed_a}, b{relay.port(), seed_b}, version_(std::move(version)) {}
  // The peers run unpaced, many game seconds to a wall second; the relay's per-second rates are
  // raised to what that speed needs.
  RelayThread relay{[](relay::ServerSettings& s) {
    s.limits.max_messages_per_second = 50000;
    s.limits.message_burst = 100000;
    s.limits.max_bytes_per_second = 64u << 20;
    s.limits.messages_per_second_per_address = s.limits.room_deliveries_per_second = 50000;
    s.limits.message_burst_per_address = s.limits.room_delivery_burst = 100000;
  }};
  Peer a, b;

  bool enter(Peer& p) {
    p.room->set_nickname(&p == &a ? "Ann" : "Bob");
    if (!p.room->connect("eu", version_)) return false;
    if (!run_until({&a, &b}, [&] { return p.room->in_lobby(); })) return false;
    return p.engine.load_scene_now("room_game");
  }

 private:
  std::string version_;
};

class PeerPair : public OnlinePeers {
 protected:
  PeerPair() : OnlinePeers(11, 12, "peer-pair") {}
  static constexpr size_t kBots = 5;  // of the 6 that the online fighter limit leaves beside two avatars

  void SetUp() override {
    ASSERT_TRUE(enter(a));
    ASSERT_TRUE(run_until({&a, &b}, [&] { return a.local() != nullptr; }));
    ASSERT_TRUE(enter(b));
    ASSERT_TRUE(run_until({&a, &b}, [&] { return b.local() && b.object(a.local()->view()->id()); }));
    ASSERT_TRUE(a.room->is_master());
    ASSERT_TRUE(run_until({&a, &b}, [&] { return a.bots().size() >= kBots && b.bots().size() == a.bots().size(); }));
    for (Peer* p : {&a, &b}) {
      p->engine.find("Map")->get<Control_Map>()->MaxAI = 0;
      for (AI_Control* bot : p->bots()) hold_still(*bot);
    }
    // Bots already holding units from their first builds keep them; the tests count from here, once
    // the bullets already flying have run out (they live 2 s).
    const auto flying = [&] { return a.engine.count_with_tag("Amm") + b.engine.count_with_tag("Amm"); };
    ASSERT_TRUE(run_until({&a, &b}, [&] { return flying() == 0; }));
    ASSERT_GE(a.bots().size(), kBots - 1) << "a bot or more fell to the bullets in flight";
    for (Peer* p : {&a, &b}) p->engine.singletons().set<PlayerKillCounter>(p->tally);
  }
  static void hold_still(AI_Control& bot) {
    for (const char* timer : {"lockMove", "lockPlayer", "CreHero"}) bot.cancel(timer);
    bot.player_speed = 0;
    bot.lock_tranform = {};
  }
  // `n` units for `bot`, built on the peer that runs it the way the bot builds them.
  static void build(AI_Control& bot, int n) {
    for (int i = 0; i < n; ++i) {
      bot.player_box = 1 << 20;
      bot.CreHero();
    }
    bot.player_box = 0;
  }
  // Hands `bot` (A's, as the room's) to B and waits until both peers agree. B's avatar first grazes
  // A's copy, as its bullets do in play: A hands a bot only to a player whose bullets hit it there.
  bool hand_to_b(room::ViewId bot) {
    const ObjectRef graze = a.shoot(a.object(bot)->transform().position(), *a.remote(), 0, true);
    if (!run_until({&a, &b}, [&] { return !graze; })) return false;
    b.room->request_ownership(*b.room->find_view(bot));
    const room::ActorId bob = b.room->local_actor();
    return run_until({&a, &b}, [&] {
      return a.bot(bot) && b.bot(bot) && a.bot(bot)->view()->owner() == bob && b.bot(bot)->owned_here();
    });
  }
  // Units of every bot as peer `p` sees them (sorted: units that two peers built at once may
  // arrive in either order).
  static std::map<room::ViewId, std::vector<room::ViewId>> rings(Peer& p) {
    std::map<room::ViewId, std::vector<room::ViewId>> out;
    for (AI_Control* bot : p.bots()) {
      std::vector<room::ViewId> units = Peer::units_of(*bot);
      std::sort(units.begin(), units.end());
      out[bot->view()->id()] = units;
    }
    return out;
  }
  // Both peers show the same rings for every bot.
  bool rings_agree() { return rings(a) == rings(b); }
};

}  // namespace rf::test::online
