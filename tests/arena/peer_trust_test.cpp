// What a peer may get from another by asking: a bot handed over, a kill rewarded. Two peers and a
// real relay on loopback; B plays a modified client that asks for what it never earned, then the
// honest way, in which its bullets hit on both peers' copies as they do in play.
#include <cstdio>
#include <vector>

#include "arena/recent_hits.h"
#include "peer_pair.h"

namespace rf::test {
namespace {

using online::Peer;
using online::run_for_frames;
using online::run_until;

class PeerTrust : public online::PeerPair {
 protected:
  // A harmless bullet of `shooter`'s owner's avatar at `at` on peer `on` (B's avatar is `a.remote()` on A).
  ObjectRef graze(Peer& on, const SceneObject& at, const Collector& shooter) {
    return on.shoot(at.transform().position(), shooter, 0, true);
  }
  // Both copies of `target` take a harmless hit from B's avatar, each on its own peer; true once both struck.
  bool b_grazes_both(room::ViewId target) {
    const ObjectRef on_b = graze(b, *b.object(target), *b.local());
    const ObjectRef on_a = graze(a, *a.object(target), *a.remote());
    return run_until({&a, &b}, [&] { return !on_a && !on_b; });
  }
  // Frames both peers until `p`'s real-time clock reads `t`.
  void run_to(Peer& p, double t) {
    run_until({&a, &b}, [&] { return p.engine.clock().unscaled_time() >= t; });
  }
  std::vector<room::ViewId> bot_ids() {
    std::vector<room::ViewId> out;
    for (AI_Control* bot : a.bots()) out.push_back(bot->view()->id());
    return out;
  }
  // An "AddScore" on `view` to its owner from peer `from`, as a modified client sends it.
  void forge_add_score(Peer& from, room::ViewId view, room::ActorId to) {
    from.room->find_view(view)->call_player(to, Collector::kAddScore);
  }
};

TEST_F(PeerTrust, ABotNeverHitIsNotHandedOverAndAHitOneIs) {
  const std::vector<room::ViewId> ids = bot_ids();
  ASSERT_GE(ids.size(), 2u);
  const room::ActorId bob = b.room->local_actor();
  // B asks for every bot, as a modified client could, without a shot fired.
  for (room::ViewId id : ids) b.room->request_ownership(*b.room->find_view(id));
  const double settle = a.engine.clock().unscaled_time() + 1.0;
  run_to(a, settle);
  for (room::ViewId id : ids) {
    ASSERT_NE(a.bot(id), nullptr) << id;
    EXPECT_EQ(a.bot(id)->view()->owner(), 0) << id;
    EXPECT_EQ(b.bot(id)->view()->owner(), 0) << id;
  }
  // It cannot take them out of the room either, not owning them.
  for (room::ViewId id : ids) b.room->destroy(*b.room->find_view(id));
  run_to(a, a.engine.clock().unscaled_time() + 0.5);
  EXPECT_EQ(a.bots().size(), ids.size());
  EXPECT_EQ(b.bots().size(), ids.size());
  // Its avatar's bullet hits the first bot, on its peer and on the master's: that one changes hands.
  ASSERT_TRUE(b_grazes_both(ids[0]));
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    return a.bot(ids[0])->view()->owner() == bob && b.bot(ids[0])->owned_here();
  }));
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(a.bot(ids[i])->view()->owner(), 0) << ids[i];
}

TEST_F(PeerTrust, AHitTheOwnerSeesAfterTheRequestStillHandsTheBotOver) {
  const room::ViewId id = bot_ids().front();
  const room::ActorId bob = b.room->local_actor();
  // One bullet of B's, no more: B asks at once, and A's copy shows the same bullet a transform
  // later, after the request came, so A refuses it first.
  const ObjectRef on_b = graze(b, *b.object(id), *b.local());
  ASSERT_TRUE(run_until({&a, &b}, [&] { return !on_b; }));
  run_for_frames({&a, &b}, 10);
  EXPECT_EQ(a.bot(id)->view()->owner(), 0);
  const ObjectRef on_a = graze(a, *a.object(id), *a.remote());
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.bot(id)->view()->owner() == bob && b.bot(id)->owned_here(); }));
}

TEST_F(PeerTrust, AForgedAddScoreCreditsNothingAndAnHonestKillCreditsOnce) {
  Player_Control* ann = a.local();
  const room::ViewId ann_id = ann->view()->id(), bob_id = b.local()->view()->id();
  const room::ActorId ann_actor = a.room->local_actor();
  const int score = ann->player_score, box = ann->player_box;
  // B's modified client rewards A's avatar (or its own) for kills nobody made.
  constexpr int kForged = 10;
  for (int i = 0; i < kForged; ++i) forge_add_score(b, ann_id, ann_actor);
  ASSERT_TRUE(run_until({&a, &b}, [&] { return ann->unproven_kill_credits() == uint64_t(kForged); }));
  EXPECT_EQ(ann->player_score, score);
  EXPECT_EQ(ann->player_box, box);
  EXPECT_EQ(ann->dropped_kill_credits(), 0u) << "refusals use none of the allowance";
  // A's avatar kills B's: its bullet hits both copies, B's decides the death and rewards A once.
  const float lethal = b.local()->player_hp + 1000;
  a.shoot(a.object(bob_id)->transform().position(), *ann, lethal, true);
  b.shoot(b.local()->transform().position(), *b.remote(), lethal, true);
  ASSERT_TRUE(run_until({&a, &b}, [&] { return ann->player_score >= score + 10; }));
  ASSERT_TRUE(run_until({&a, &b}, [&] { return a.object(bob_id) == nullptr; }));
  // B sends it again for the same victim: that kill was credited already.
  const uint64_t unproven = ann->unproven_kill_credits();
  for (int i = 0; i < 3; ++i) forge_add_score(b, ann_id, ann_actor);
  ASSERT_TRUE(run_until({&a, &b}, [&] { return ann->unproven_kill_credits() == unproven + 3; }));
  EXPECT_EQ(ann->player_score, score + 10);
  EXPECT_EQ(ann->player_box, box + 10);
}

TEST_F(PeerTrust, EvidenceHoldsForTheWindowAndPaysOnce) {
  // Each case hits one bot (run by A for the room) with B's avatar on both copies and hands B's
  // avatar an "AddScore" from A, the bot's decider, `after` seconds after the hit (before it, when
  // negative: the victim's peer may see the hit first); then asks A's copy to hand the bot to B.
  struct Case {
    const char* name;
    double after;
    bool handed, credited;
    bool second_credited;  // a second reward: only a hit not paid yet pays it
  };
  constexpr double W = RecentHits::kWindow;
  const Case cases[] = {
      {"at once", 0, true, true, false},
      {"just inside the window", W - 0.1, true, true, false},
      {"just outside the window", W + 0.1, false, false, false},
      {"reward just inside the window before the hit", -(W - 0.1), true, true, false},
      {"reward just outside the window before the hit", -(W + 0.1), true, false, true},
  };
  const std::vector<room::ViewId> ids = bot_ids();
  ASSERT_GE(ids.size(), std::size(cases));
  const room::ActorId bob = b.room->local_actor(), ann = a.room->local_actor();
  Player_Control* bob_avatar = b.local();
  const auto reward = [&] { bob_avatar->view()->receive_call(Collector::kAddScore, room::CallInfo{ann}, {}); };
  const auto hit = [&](room::ViewId id) {
    ASSERT_TRUE(b_grazes_both(id));
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const room::ViewId id = ids[i];
    // Whatever the last case left waiting lapses first.
    run_to(b, b.engine.clock().unscaled_time() + W + 0.2);
    const int score = bob_avatar->player_score;
    if (c.after >= 0) {
      hit(id);
      run_to(b, b.engine.clock().unscaled_time() + c.after);
      reward();
    } else {
      reward();
      run_to(b, b.engine.clock().unscaled_time() - c.after);
      hit(id);
    }
    EXPECT_EQ(a.bot(id)->view()->approves_transfer(bob), c.handed) << c.name;
    EXPECT_EQ(bob_avatar->player_score, score + (c.credited ? 10 : 0)) << c.name;
    // A second "AddScore" for the same victim pays nothing once the hit paid one.
    reward();
    run_for_frames({&a, &b}, 2);
    EXPECT_EQ(bob_avatar->player_score, score + 10 * (int(c.credited) + int(c.second_credited))) << c.name << ", second";
  }
}

TEST(RecentHitsMemory, AFloodForgetsOnlyTheOldestAndAPaidHitStaysPaid) {
  RecentHits hits;
  // More objects than it holds, one a millisecond, all by player 2: the newest stay.
  const int n = int(RecentHits::kCapacity) + 10;
  for (int i = 1; i <= n; ++i) hits.record(2, i, 0.001 * i);
  const double now = 0.001 * n;
  int paid = 0;
  room::ViewId newest_first = n + 1;
  while (room::ViewId object = hits.take(2, now)) {
    EXPECT_LT(object, newest_first);
    newest_first = object;
    ++paid;
  }
  EXPECT_EQ(paid, int(RecentHits::kCapacity));
  EXPECT_EQ(newest_first, n - int(RecentHits::kCapacity) + 1);
  // Hit again after paying, an object pays nothing more; a player never seen is nobody's evidence.
  hits.record(2, n, now + 0.5);
  EXPECT_EQ(hits.take(2, now + 0.5), 0);
  EXPECT_TRUE(hits.seen(2, now + 0.5));
  EXPECT_FALSE(hits.seen(3, now + 0.5));
  EXPECT_FALSE(hits.seen(2, now + 0.5 + RecentHits::kWindow + 0.01));
}

// Not a check: prints how long an honest hand-over takes, from the first hit on the shooter's peer
// to both peers agreeing that the shooter's player runs the bot. The shooter fires every 0.25 s;
// the master's copy sees each bullet `lag` frames later, as a transform delay makes it in play.
// Run with --gtest_also_run_disabled_tests --gtest_filter='*HandOverDelay*'.
TEST_F(PeerTrust, DISABLED_HandOverDelay) {
  const std::vector<room::ViewId> ids = bot_ids();
  const room::ActorId bob = b.room->local_actor();
  const int lags[] = {0, 6, 12, 30};
  for (size_t i = 0; i < std::size(lags) && i < ids.size(); ++i) {
    const room::ViewId id = ids[i];
    const double start = b.engine.clock().unscaled_time();
    const int fire_every = int(0.25 / b.engine.step() + 0.5);
    int frame = 0;
    const auto owned = [&] { return a.bot(id)->view()->owner() == bob && b.bot(id)->owned_here(); };
    while (!owned() && frame < 6000) {
      if (frame % fire_every == 0) graze(b, *b.object(id), *b.local());
      if (frame >= lags[i] && (frame - lags[i]) % fire_every == 0) graze(a, *a.object(id), *a.remote());
      run_for_frames({&a, &b}, 1);
      ++frame;
    }
    std::printf("hand-over lag %d frames: %d frames, %.0f ms of game time\n", lags[i], frame,
                1000 * (b.engine.clock().unscaled_time() - start));
  }
}

// Not a check: prints what a forged "AddScore" stream earns, one call a frame for 8 s of play.
// Run with --gtest_also_run_disabled_tests --gtest_filter='*ForgedRewardRate*'.
TEST_F(PeerTrust, DISABLED_ForgedRewardRate) {
  Player_Control* ann = a.local();
  const room::ViewId ann_id = ann->view()->id();
  const room::ActorId ann_actor = a.room->local_actor();
  const int score = ann->player_score;
  const double start = a.engine.clock().unscaled_time();
  const int frames = int(8 / a.engine.step());
  for (int i = 0; i < frames; ++i) {
    forge_add_score(b, ann_id, ann_actor);
    run_for_frames({&a, &b}, 1);
  }
  run_for_frames({&a, &b}, 30);
  const double took = a.engine.clock().unscaled_time() - start;
  std::printf("forged rewards: score %d -> %d in %.1f s of play, %.0f points/s\n", score, ann->player_score, took,
              (ann->player_score - score) / took);
}

}  // namespace
}  // namespace rf::test
