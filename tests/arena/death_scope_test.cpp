// What a death takes: the dying fighter and its own units, nothing of anybody else's. Offline in
// the local room, and online with two peers and a relay, where a bot's units must also survive the
// master client leaving and must leave the room with their bot.
#include <algorithm>

#include "peer_pair.h"

namespace rf::test {
namespace {

class DeathScopeTest : public ArenaTest {
 protected:
  // A bot that stays put, picks no targets and builds only the `units` it is told to, the way it builds.
  AI_Control* still_bot(Vec3 at, int units) {
    AI_Control* b = bot(at);
    for (const char* timer : {"lockMove", "lockPlayer", "CreHero"}) b->cancel(timer);
    b->player_speed = 0;
    for (int i = 0; i < units; ++i) {
      b->player_box = 1 << 20;
      b->CreHero();
    }
    b->player_box = 0;
    return b;
  }
  std::vector<ObjectRef> units(const Collector& c) {
    std::vector<ObjectRef> out;
    for (const Transform* t : c.hero_container()->children()) out.push_back(t->object().ref());
    return out;
  }
  bool room_holds(const ObjectRef& r) {
    const SceneObject* o = r.get();
    return o && room->session().object(o->get<room::NetworkView>()->id()) != nullptr;
  }
};

TEST_F(DeathScopeTest, ADeathTakesTheDyingFightersOwnUnitsOnly) {
  enum class Dies { Avatar, Bot, BotsUnit };
  struct Case {
    const char* name;
    Dies dies;
  };
  const Case cases[] = {
      {"the avatar", Dies::Avatar},
      {"a bot", Dies::Bot},
      {"a bot's unit", Dies::BotsUnit},
  };
  for (const Case& c : cases) {
    room->destroy_all();
    frames(1);
    Player_Control* p = avatar({0, 0, 0});
    ASSERT_NE(hero("Hero/Rampart", *p), nullptr);
    ASSERT_NE(hero("Hero/Rampart", *p), nullptr);
    AI_Control* x = still_bot({-20, 0, 0}, 3);
    AI_Control* y = still_bot({20, 0, 0}, 2);
    AI_Control* killer = still_bot({0, 25, 0}, 0);
    ASSERT_EQ(x->hero_count(), 3u) << c.name;
    seconds(1.0);  // the units walk out to their ring places, clear of their fighters' bodies
    const ObjectRef avatar_ref = p->object().ref(), x_ref = x->object().ref();
    const std::vector<ObjectRef> mine = units(*p), xs = units(*x), ys = units(*y);
    std::vector<ObjectRef> gone, kept = ys;
    switch (c.dies) {
      case Dies::Avatar:
        gone = mine;
        gone.push_back(avatar_ref);
        kept.insert(kept.end(), xs.begin(), xs.end());
        bullet(p->transform().position(), killer)->atk = p->player_hp + 1000;
        break;
      case Dies::Bot:
        gone = xs;
        gone.push_back(x_ref);
        kept.insert(kept.end(), mine.begin(), mine.end());
        bullet(x->transform().position(), killer)->atk = x->player_hp + 1000;
        break;
      case Dies::BotsUnit: {
        gone = {xs[0]};
        kept.insert(kept.end(), mine.begin(), mine.end());
        kept.insert(kept.end(), xs.begin() + 1, xs.end());
        kept.push_back(x_ref);
        Hero_Control* unit = xs[0].get()->get<Hero_Control>();
        bullet(unit->transform().position(), killer)->atk = unit->hero_hp + 1000;
        break;
      }
    }
    const std::vector<room::ViewId> gone_ids = [&] {
      std::vector<room::ViewId> ids;
      for (const ObjectRef& r : gone) ids.push_back(r.get()->get<room::NetworkView>()->id());
      return ids;
    }();
    frames(3);
    for (const ObjectRef& r : gone) EXPECT_FALSE(r) << c.name << ": goes";
    // The room forgets them too, so their identity numbers are free again.
    for (room::ViewId id : gone_ids) EXPECT_EQ(room->session().object(id), nullptr) << c.name << ": view " << id;
    for (const ObjectRef& r : kept) {
      EXPECT_TRUE(r) << c.name << ": stays";
      EXPECT_TRUE(room_holds(r)) << c.name << ": stays in the room";
    }
  }
}

TEST_F(DeathScopeTest, WithTheRoomsIdentitiesUsedUpABotStillBuildsAsItsRunnersOwn) {
  AI_Control* b = still_bot({0, 0, 0}, 1);
  ASSERT_EQ(b->hero_count(), 1u);
  const room::NetworkView* first = b->hero_container()->child(0)->object().get<room::NetworkView>();
  EXPECT_TRUE(first->room_owned());
  // Whatever holds the rest of the room's numbers (here, records with no object behind them).
  while (room->session().instantiate({.template_name = "Rock", .room_owned = true}) != 0) {
  }
  b->player_box = 1 << 20;
  b->CreHero();
  ASSERT_EQ(b->hero_count(), 2u) << "built all the same";
  for (const Transform* t : b->hero_container()->children()) {
    const room::NetworkView* unit = t->object().get<room::NetworkView>();
    if (unit == first) continue;
    EXPECT_FALSE(unit->room_owned());
    EXPECT_EQ(unit->owner(), room->local_actor());
  }
}

// ---------------------------------------------------------------- online

using online::Peer;
using online::PeerPair;
using online::run_for_frames;
using online::run_until;

class OnlineDeathScope : public PeerPair {
 protected:
  // X stays the room's with units the master built; Y goes to B with units built by both.
  void SetUp() override {
    PeerPair::SetUp();
    if (HasFatalFailure()) return;
    std::vector<AI_Control*> bots = a.bots();
    x = bots[0]->view()->id();
    y = bots[1]->view()->id();
    shooter = bots[2]->view()->id();
    // Counted from what their first builds left them, whenever their timers came round.
    const size_t x_units = a.bot(x)->hero_count() + 2, y_units = a.bot(y)->hero_count() + 3;
    build(*a.bot(x), 2);
    build(*a.bot(y), 2);
    ASSERT_TRUE(hand_to_b(y));
    build(*b.bot(y), 1);
    for (Peer* p : {&a, &b}) {
      Player_Control* me = p->local();
      me->player_box = 100;
      UI_Hero::In(p->engine)->CreHero(1);
      ASSERT_EQ(me->hero_count(), 1u);
    }
    ASSERT_TRUE(run_until({&a, &b}, [&] {
      return rings_agree() && b.bot(y)->hero_count() >= y_units && a.bot(x)->hero_count() >= x_units &&
             units_seen_everywhere(*a.local()) && units_seen_everywhere(*b.local());
    }));
  }
  bool units_seen_everywhere(const Player_Control& avatar) {
    for (room::ViewId id : Peer::units_of(avatar))
      if (!a.object(id) || !b.object(id)) return false;
    return true;
  }
  // Every object is gone on both peers and from the room as both mirror it.
  ::testing::AssertionResult gone_everywhere(const std::vector<room::ViewId>& ids, std::initializer_list<Peer*> peers) {
    for (room::ViewId id : ids)
      for (Peer* p : peers)
        if (p->object(id) || p->room_holds(id))
          return ::testing::AssertionFailure() << "view " << id << " still on actor " << p->room->local_actor();
    return ::testing::AssertionSuccess();
  }
  room::ViewId x = 0, y = 0, shooter = 0;
};

TEST_F(OnlineDeathScope, AnAvatarsDeathTakesItsOwnUnitsAndLeavesEveryBotItsRing) {
  struct Case {
    const char* name;
    Peer* dies;
  };
  for (const Case& c : {Case{"the master's avatar", &a}, Case{"the other client's avatar", &b}}) {
    const auto before = rings(a);
    Player_Control* victim = c.dies->local();
    ASSERT_NE(victim, nullptr) << c.name;
    std::vector<room::ViewId> gone = Peer::units_of(*victim);
    gone.push_back(victim->view()->id());
    // A bot's bullet on the victim's own peer, which decides its death.
    c.dies->shoot(victim->transform().position(), *c.dies->bot(shooter), victim->player_hp + 1000, false);
    ASSERT_TRUE(run_until({&a, &b}, [&] { return gone_everywhere(gone, {&a, &b}); })) << c.name;
    run_for_frames({&a, &b}, 30);
    EXPECT_EQ(rings(a), before) << c.name << ": every bot keeps its units";
    EXPECT_EQ(rings(b), before) << c.name;
    for (const auto& [bot, units] : before)
      for (room::ViewId id : units) EXPECT_TRUE(a.room_holds(id) && b.room_holds(id)) << c.name << ": view " << id;
  }
}

TEST_F(OnlineDeathScope, WhenTheMasterLeavesTheOtherClientKeepsEveryBotWithItsUnits) {
  const auto before = rings(b);
  ASSERT_EQ(before, rings(a));
  std::vector<room::ViewId> anns = Peer::units_of(*a.local());
  anns.push_back(a.local()->view()->id());
  ASSERT_TRUE(a.room->leave_room());
  ASSERT_TRUE(run_until({&a, &b}, [&] { return !a.room->in_room(); }));
  ASSERT_TRUE(run_until({&b}, [&] { return b.room->is_master() && gone_everywhere(anns, {&b}); }));
  run_for_frames({&b}, 60);
  EXPECT_EQ(rings(b), before);
  // The room's bots and the units the master made for them now run here.
  EXPECT_TRUE(b.bot(x)->owned_here());
  for (room::ViewId id : before.at(x)) {
    const room::NetworkView* v = b.room->find_view(id);
    EXPECT_TRUE(b.room_holds(id) && v && v->is_mine()) << id;
  }
}

TEST_F(OnlineDeathScope, ABotsUnitsGoWithItOnEveryPeerAndLeaveTheRoom) {
  // One of the room's units goes to the other client, which shoots it: that peer, neither the bot's
  // runner nor the unit's maker, must take it out of the room when the bot falls.
  const room::ViewId held = rings(a).at(x).front();
  SceneObject* target = b.object(held);
  ASSERT_NE(target, nullptr);
  // On the unit's outer side, clear of the bot's body.
  const Vec3 at = target->transform().position(), out = at - b.bot(x)->transform().position();
  b.shoot(at + out * (1.5f / out.length()), *b.local(), 1, true);
  // A's copy, which decides for the unit, sees the bullet hit too.
  {
    const Vec3 there = a.object(held)->transform().position(), off = there - a.bot(x)->transform().position();
    a.shoot(there + off * (1.5f / off.length()), *a.remote(), 1, true);
  }
  const room::ActorId bob = b.room->local_actor();
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    return a.object(held) && b.object(held) && a.room->find_view(held)->owner() == bob &&
           b.room->find_view(held)->is_mine();
  }));
  struct Case {
    const char* name;
    room::ViewId bot;
    Peer* runs;
  };
  for (const Case& c : {Case{"the room's bot, on the master", x, &a}, Case{"a bot run by the other client", y, &b}}) {
    auto others = rings(a);
    std::vector<room::ViewId> gone = others.at(c.bot);
    gone.push_back(c.bot);
    others.erase(c.bot);
    AI_Control* victim = c.runs->bot(c.bot);
    ASSERT_TRUE(victim && victim->owned_here()) << c.name;
    c.runs->shoot(victim->transform().position(), *c.runs->bot(shooter), victim->player_hp + 1000, false);
    // Units held by either peer go from the room: a late joiner would never be sent them.
    ASSERT_TRUE(run_until({&a, &b}, [&] { return gone_everywhere(gone, {&a, &b}); })) << c.name;
    run_for_frames({&a, &b}, 30);
    EXPECT_EQ(rings(a), others) << c.name;
    EXPECT_EQ(rings(b), others) << c.name;
  }
}

}  // namespace
}  // namespace rf::test
