// Two peers in the game scene against a real relay on loopback: both avatars everywhere, kill
// credit across peers, ownership of a bot's unit going to its shooter, and the spawner's hold.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "arena/Control_Map.h"
#include "arena/GameWin.h"
#include "arena/test_mode.h"
#include "arena/Hero_Control.h"
#include "arena/UI_DelHero.h"
#include "arena/player_kills.h"
#include "arena/Table.h"
#include "arena/UI_Hero.h"
#include "arena/arena_report.h"
#include "arena_fixture.h"
#include "peer_pair.h"
#include "tests/support/relay_thread.h"

namespace rf::test {
namespace {

using nlohmann::json;

using online::KillTally;
using online::Peer;
using online::run_for_frames;
using online::run_until;

// A still bullet of `shooter` on `on`'s peer where bot `at` stands, marked as a human player's hero bullet.
ObjectRef shoot(Peer& on, const AI_Control& at, const Collector& shooter, float atk) {
  return on.shoot(at.transform().position(), shooter, atk, true);
}

class TwoPeers : public online::OnlinePeers {
 protected:
  TwoPeers() : OnlinePeers(1, 2, "arena-test") {}
  void SetUp() override {
    ASSERT_TRUE(enter(a));
    ASSERT_TRUE(run_until({&a, &b}, [&] { return a.local() != nullptr; }));
    ASSERT_TRUE(enter(b));
    ASSERT_TRUE(run_until({&a, &b}, [&] { return b.local() && a.remote() && b.remote(); }));
    ASSERT_EQ(a.room->room_name(), b.room->room_name());
    ASSERT_TRUE(a.room->is_master());
  }
};

TEST_F(TwoPeers, BothReportsListBothAvatarsAndTheOnlineFighterLimitHolds) {
  for (Peer* p : {&a, &b}) {
    const json r = p->report();
    ASSERT_EQ(r["avatars"].size(), 2u) << r.dump();
    int locals = 0;
    for (const json& av : r["avatars"]) locals += av["local"].get<bool>() ? 1 : 0;
    EXPECT_EQ(locals, 1);
    EXPECT_EQ(p->engine.find("Map")->get<Control_Map>()->MaxAI, 8);
  }
  EXPECT_EQ(a.remote()->player_name, "Bob");
  EXPECT_EQ(b.remote()->player_name, "Ann");
  EXPECT_EQ(a.remote()->object().layer(), a.engine.layer("Player"));
  // The remote copy follows its owner.
  b.local()->transform().set_position({33, -44, 0});
  ASSERT_TRUE(run_until({&a, &b}, [&] { return distance(a.remote()->transform().position(), {33, -44, 0}) < 0.05f; }));
}

TEST_F(TwoPeers, AKillOnTheVictimsPeerCreditsTheShootersOwner) {
  Player_Control* shooter = b.local();
  const int score = shooter->player_score, box = shooter->player_box;
  // B saw its bullet hit there too, as in play: the reward it is sent needs that. It lands first,
  // or A's news of the death could remove B's copy of the victim before the bullet reaches it.
  const ObjectRef seen = b.shoot(b.remote()->transform().position(), *shooter, 0, true);
  ASSERT_TRUE(run_until({&b}, [&] { return !seen; }));
  // On A, a bullet of B's avatar strikes A's avatar hard enough to kill it.
  Player_Control* victim = a.local();
  SceneObject* shot = a.engine.spawn("Amm/Slug", victim->transform().position());
  ASSERT_NE(shot, nullptr);
  shot->get<ScrAmm>()->player_ref = a.remote()->object().ref();
  shot->get<ScrAmm>()->atk = victim->player_hp + 1000;
  ASSERT_TRUE(run_until({&a, &b}, [&] { return shooter->player_score >= score + 10; }));
  EXPECT_EQ(shooter->player_score, score + 10);
  EXPECT_EQ(shooter->player_box, box + 10);
  EXPECT_EQ(a.local(), nullptr);
  EXPECT_TRUE(UI_Hero::In(a.engine)->panel_end->active());
  ASSERT_TRUE(run_until({&a, &b}, [&] { return b.remote() == nullptr; }));  // gone on B too
}

TEST_F(TwoPeers, AHitOnABotsUnitByAnotherPeerHandsTheUnitToTheShootersOwner) {
  ASSERT_TRUE(run_until(
      {&a, &b}, [&] { return !a.engine.find_with_tag("Player").empty() && a.engine.count_with_tag("Player") > 2; }));
  AI_Control* bot = nullptr;
  for (SceneObject* o : a.engine.find_with_tag("Player"))
    if (auto* c = o->get<AI_Control>()) bot = c;
  ASSERT_NE(bot, nullptr);
  const room::ViewId bot_id = bot->view()->id();
  SceneObject* unit = a.room->instantiate("Hero/Rampart", {500, 500, 0}, Quat::identity(), 0, {bot_id});
  ASSERT_NE(unit, nullptr);
  const room::ViewId unit_id = unit->get<room::NetworkView>()->id();
  room::NetworkView* copy = nullptr;
  ASSERT_TRUE(run_until({&a, &b}, [&] { return (copy = b.room->find_view(unit_id)) != nullptr; }));
  Hero_Control* there = copy->object().get<Hero_Control>();
  EXPECT_TRUE(there->ai);
  EXPECT_EQ(there->player, b.room->find_view(bot_id)->object().ref());
  EXPECT_EQ(copy->object().layer(), b.engine.layer("Hero"));
  // Out on its ring place, clear of the bot's own body (which would take the bullet first).
  ASSERT_TRUE(run_until({&a, &b}, [&] { return copy->transform().local_position().length() > 3.9f; }));
  // B's avatar shoots B's copy of the unit: B does not own it, so it asks for it; A's copy, the
  // owner's, sees the same bullet hit and so agrees.
  SceneObject* shot = b.engine.spawn("Amm/Rifle", copy->transform().position());
  shot->get<ScrAmm>()->player_ref = b.local()->object().ref();
  SceneObject* seen = a.engine.spawn("Amm/Rifle", unit->transform().position());
  seen->get<ScrAmm>()->player_ref = a.remote()->object().ref();
  seen->get<ScrAmm>()->atk = 0;
  const room::ActorId bob = b.room->local_player()->actor;
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    room::NetworkView* v = b.room->find_view(unit_id);
    return v && v->owner() == bob && unit->get<room::NetworkView>()->owner() == bob;
  }));
}

TEST_F(TwoPeers, ABotAndItsUnitsChangeHandsOnRequestButAnAvatarAndItsUnitsNever) {
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.engine.count_with_tag("Player") > 2; }));
  AI_Control* bot = nullptr;
  for (SceneObject* o : a.engine.find_with_tag("Player"))
    if (auto* c = o->get<AI_Control>()) bot = c;
  ASSERT_NE(bot, nullptr);
  const room::ViewId bot_id = bot->view()->id();
  const room::ViewId avatar_id = a.local()->view()->id();
  SceneObject* bot_unit = a.room->instantiate("Hero/Rampart", {500, 500, 0}, Quat::identity(), 0, {bot_id});
  SceneObject* avatar_unit = a.room->instantiate("Hero/Rampart", {0, 0, 0}, Quat::identity(), 0, {avatar_id});
  ASSERT_TRUE(bot_unit && avatar_unit);
  const room::ViewId bot_unit_id = bot_unit->get<room::NetworkView>()->id();
  const room::ViewId avatar_unit_id = avatar_unit->get<room::NetworkView>()->id();
  ASSERT_TRUE(run_until({&a, &b}, [&] { return b.room->find_view(bot_unit_id) && b.room->find_view(avatar_unit_id); }));
  // B's bullets graze all four on A's copy, then B asks for everything of A's, as a modified
  // client could; A's game decides by its rules.
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.room->find_view(bot_unit_id)->transform().local_position().length() > 3.9f; }));
  for (room::ViewId id : {avatar_id, avatar_unit_id, bot_unit_id, bot_id})
    a.shoot(a.room->find_view(id)->transform().position(), *a.remote(), 0, true);
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.engine.count_with_tag("Amm") == 0; }));
  for (room::ViewId id : {avatar_id, avatar_unit_id, bot_unit_id, bot_id}) b.room->request_ownership(*b.room->find_view(id));
  const room::ActorId bob = b.room->local_actor();
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    return a.room->find_view(bot_id)->owner() == bob && a.room->find_view(bot_unit_id)->owner() == bob &&
           b.room->find_view(bot_id)->is_mine() && b.room->find_view(bot_unit_id)->is_mine();
  }));
  const double settle_until = b.engine.clock().unscaled_time() + 0.3;
  run_until({&a, &b}, [&] { return b.engine.clock().unscaled_time() >= settle_until; });
  for (Peer* p : {&a, &b}) {
    EXPECT_EQ(p->room->find_view(avatar_id)->owner(), a.room->local_actor());
    EXPECT_EQ(p->room->find_view(avatar_unit_id)->owner(), a.room->local_actor());
  }
}

TEST_F(TwoPeers, MessagesSentDuringTheSpawnersFirstSecondArriveAfterIt) {
  // A fresh third peer enters the scene; its spawner holds the queue from its first frame.
  Peer c{relay.port(), 3};
  c.room->set_nickname("Cat");
  ASSERT_TRUE(c.room->connect("eu", "arena-test"));
  ASSERT_TRUE(run_until({&a, &b, &c}, [&] { return c.room->in_lobby(); }));
  ASSERT_TRUE(c.engine.load_scene_now("room_game"));
  c.engine.frame();
  const double start = c.engine.clock().time();
  ASSERT_TRUE(c.room->queue_paused());
  // Once the relay has C in the room, A sends a box at a place no random box takes.
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.room->players().size() == 3; }));
  a.engine.find("Map")->get<room::NetworkView>()->call_all("C_box", {room::Vec3{10.5f, 10.5f, 0}});
  auto marked_box = [&] {
    for (SceneObject* o : c.engine.find_with_tag("Box"))
      if (o->transform().position() == Vec3{10.5f, 10.5f, 0}) return true;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!marked_box() && std::chrono::steady_clock::now() < deadline) {
    for (Peer* p : {&a, &b, &c}) p->engine.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(marked_box());
  EXPECT_GE(c.engine.clock().time() - start, Control_Map::kMessageHold - 1e-6);
  EXPECT_FALSE(c.room->queue_paused());
}

TEST_F(TwoPeers, AHeroBuiltFromTheRosterStandsOnItsBuilderOnEveryPeerUntilRemoved) {
  Player_Control* mine = a.local();
  mine->player_box = 100;
  UI_Hero::In(a.engine)->CreHero(1);
  ASSERT_EQ(mine->hero_count(), 1u);
  EXPECT_EQ(mine->player_box, 100 - Scr_GameData::In(a.engine)->hero_data[1].box);
  auto heroes_on_b = [&] {
    const Player_Control* copy = b.remote();
    return copy ? copy->hero_count() : size_t{99};
  };
  ASSERT_TRUE(run_until({&a, &b}, [&] { return heroes_on_b() == 1; }));
  EXPECT_EQ(b.remote()->hero_container()->child(0)->object().name(), "Shieldbearer");
  // The removal panel on the builder's peer takes it away everywhere.
  UI_DelHero* panel = UI_DelHero::In(a.engine);
  ASSERT_NE(panel, nullptr);
  panel->object().set_active(true);
  SceneObject* entry = &panel->tac_hero->transform().child(0)->object();
  ASSERT_TRUE(entry->get<Button>()->click());
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    const Player_Control* builder = a.local();
    return heroes_on_b() == 0 && builder && builder->hero_count() == 0;
  }));
}

TEST_F(TwoPeers, TheMastersBotsAppearOnBothPeersAndStreamHealthThenScore) {
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.bots().size() >= 2 && b.bots().size() == a.bots().size(); }));
  for (AI_Control* mine : a.bots()) {
    const room::ViewId id = mine->view()->id();
    AI_Control* copy = b.bot(id);
    ASSERT_NE(copy, nullptr) << id;
    EXPECT_TRUE(mine->view()->room_owned());
    EXPECT_TRUE(mine->owned_here()) << "the master runs the room's bots";
    EXPECT_FALSE(copy->owned_here());
    EXPECT_EQ(copy->player_name, mine->player_name);
  }
  EXPECT_EQ(b.report()["bots"].size(), a.report()["bots"].size());
  // Health then score, from the master's copy to the other, tick by tick.
  AI_Control* mine = a.bots().front();
  const room::ViewId id = mine->view()->id();
  mine->player_hp = 250.5f;
  mine->player_score = 4321;
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    const AI_Control* m = a.bot(id);
    const AI_Control* c = b.bot(id);
    return m && c && m->player_score >= 4321 && c->player_hp == m->player_hp && c->player_score == m->player_score;
  }));
  EXPECT_EQ(b.bot(id)->dropped_states(), 0u);
}

TEST_F(TwoPeers, ABotShotByTheSecondClientIsHandedToItAndItsKillCountsThere) {
  auto on_a = std::make_shared<KillTally>(), on_b = std::make_shared<KillTally>();
  a.engine.singletons().set<PlayerKillCounter>(on_a);
  b.engine.singletons().set<PlayerKillCounter>(on_b);
  ASSERT_TRUE(run_until({&a, &b}, [&] { return !a.bots().empty() && b.bot(a.bots().front()->view()->id()); }));
  const room::ViewId id = a.bots().front()->view()->id();
  const room::ActorId bob = b.room->local_player()->actor;
  // Bullets of the bot's own heroes pass through B's copy and ask for nothing.
  std::vector<ObjectRef> own;
  for (int i = 0; i < 5; ++i) own.push_back(shoot(b, *b.bot(id), *b.bot(id), 1));
  run_for_frames({&a, &b}, 30);
  for (const ObjectRef& r : own) EXPECT_TRUE(r) << "passed through";
  EXPECT_EQ(a.bot(id)->view()->owner(), 0);
  EXPECT_EQ(b.bot(id)->view()->owner(), 0);
  // B's avatar hits B's copy: B asks for the bot, and the room hands it over (A's copy, which
  // decides, sees the hit too).
  shoot(b, *b.bot(id), *b.local(), 1);
  shoot(a, *a.bot(id), *a.remote(), 1);
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    return a.bot(id) && b.bot(id) && a.bot(id)->view()->owner() == bob && b.bot(id)->view()->owner() == bob;
  }));
  EXPECT_TRUE(b.bot(id)->owned_here());
  EXPECT_FALSE(a.bot(id)->owned_here());
  // Now B decides: its lethal hit kills the bot everywhere, rewards B's avatar once and counts on B.
  const int score = b.local()->player_score;
  shoot(b, *b.bot(id), *b.local(), b.bot(id)->player_hp + 1000);
  ASSERT_TRUE(run_until({&a, &b}, [&] { return !a.bot(id) && !b.bot(id); }));
  EXPECT_GE(b.local()->player_score, score + 10);
  EXPECT_LT(b.local()->player_score, score + 20) << "one reward";
  EXPECT_EQ(on_b->kills, 1);
  EXPECT_EQ(on_a->kills, 0);
  a.engine.singletons().clear<PlayerKillCounter>(on_a.get());
  b.engine.singletons().clear<PlayerKillCounter>(on_b.get());
}

}  // namespace
}  // namespace rf::test

namespace rf::test {
namespace {

TEST_F(TwoPeers, BothScoreboardsListTheSameRows) {
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.bots().size() >= 2 && b.bots().size() == a.bots().size(); }));
  // Still scores, so that the boards, refreshed on each peer's own clock, can agree.
  int score = 100;
  for (AI_Control* bot : a.bots()) {
    bot->cancel("lockPlayer");
    bot->player_score = score += 7;
  }
  for (AI_Control* bot : b.bots()) bot->cancel("lockPlayer");
  a.local()->player_score = 50;
  b.local()->player_score = 60;
  auto rows = [](Peer& p) { return p.engine.find("Scoreboard")->get<Table>()->row_texts(); };
  auto listed = [](const std::vector<std::string>& r, const std::string& name) {
    for (const std::string& row : r)
      if (row.find(name) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    // Bots the master adds meanwhile keep still too (their income ticks at each bot's own phase), and
    // none walks onto a box or fires, so that no score moves between the two peers' refreshes.
    for (Peer* p : {&a, &b})
      for (AI_Control* bot : p->bots()) {
        bot->cancel("lockPlayer");
        bot->cancel("lockMove");
        bot->player_speed = 0;
        bot->lock_tranform = {};
      }
    const auto on_a = rows(a), on_b = rows(b);
    return on_a == on_b && listed(on_a, "Ann - 50") && listed(on_a, "Bob - 60") &&
           listed(on_a, std::to_string(score));
  })) << "A: " << json(rows(a)).dump() << "\nB: " << json(rows(b)).dump();
}

}  // namespace
}  // namespace rf::test

namespace rf::test {
namespace {

// Online the exit's return to the lobby waits for the relay to confirm the leave and then two
// seconds of game time; a level clock that ran out meanwhile used to pause it for good.
TEST_F(TwoPeers, LeavingInTheLastSecondStillReachesTheLobby) {
  GameWin* match = GameWin::registered(b.engine);
  ASSERT_NE(match, nullptr);
  match->levelTime = 1;
  match->timer = 0;
  ASSERT_TRUE(b.engine.find("BtnExit")->get<Button>()->click());
  bool paused = false;
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    if (b.engine.scene_name() != "room_game") return true;
    paused = paused || match->failFlag || b.engine.clock().time_scale() == 0;
    return false;
  }));
  EXPECT_FALSE(paused) << "no fail panel after leaving";
  EXPECT_EQ(b.engine.scene_name(), "room_name");
  EXPECT_TRUE(a.room->in_room());
}

// A developer's stored test flag (and --dev) never makes a test-mode player of an online room.
class TwoPeersOneADeveloper : public TwoPeers {
 protected:
  void SetUp() override {
    b.engine.singletons().set(std::make_shared<DevRun>());
    EXPECT_TRUE(b.engine.prefs().set_int("test", 1));
    TwoPeers::SetUp();
  }
};

TEST_F(TwoPeersOneADeveloper, TestModeNeverReachesAnOnlineRoom) {
  EXPECT_FALSE(test_mode(b.engine));
  EXPECT_NE(b.local()->player_box, Player_Control::kTestBox);
  EXPECT_EQ(UI_Hero::In(b.engine)->buttons().size(), 6u) << "the starting heroes only";
  const Vec3 at = a.remote()->transform().position();
  EXPECT_FALSE(at.x == 0 && at.y == 0) << "a random spawn point, not the test mode's origin";
}

}  // namespace
}  // namespace rf::test
