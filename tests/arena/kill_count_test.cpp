// Online, a bot destroyed by a human player's hero counts once for that player, whichever peer ran
// the bot, and a bot destroyed by another bot's hero counts for nobody.
#include "peer_pair.h"

namespace rf::test {
namespace {

using online::Peer;
using online::PeerPair;
using online::run_for_frames;
using online::run_until;

class OnlineKillCount : public PeerPair {};

TEST_F(OnlineKillCount, ABotsDeathCountsOnceForThePlayerWhoseHeroFiredWhereverTheBotRan) {
  struct Case {
    const char* name;
    Peer* runs;     // the peer that runs the bot and so decides its death
    Peer* shooter;  // whose avatar's hero fired; null: another bot's hero
    int kills_a, kills_b;
  };
  const Case cases[] = {
      {"shot by another bot's hero", &b, nullptr, 0, 0},
      {"run by the master, shot by the other client", &a, &b, 0, 1},
      {"run by the other client, shot by the master", &b, &a, 1, 0},
      {"run by the master, shot by the master", &a, &a, 1, 0},
  };
  // One bot falls per case; the first falls to the next one's heroes.
  std::vector<AI_Control*> bots = a.bots();
  ASSERT_GE(bots.size(), std::size(cases));
  size_t next = 0;
  for (const Case& c : cases) {
    const room::ViewId id = bots[next++]->view()->id();
    if (c.runs == &b) ASSERT_TRUE(hand_to_b(id)) << c.name;
    a.tally->kills = b.tally->kills = 0;
    const room::ViewId by = c.shooter ? c.shooter->local()->view()->id() : bots[next]->view()->id();
    const int score = c.shooter ? c.shooter->local()->player_score : 0;
    // Every peer simulates the shot on its own copies: two lethal bullets on each, in one frame.
    for (Peer* p : {&a, &b}) {
      const AI_Control* victim = p->bot(id);
      const Collector* from = p->object(by)->get<Collector>();
      ASSERT_TRUE(victim && from) << c.name;
      for (int i = 0; i < 2; ++i)
        p->shoot(victim->transform().position(), *from, victim->player_hp + 1000, c.shooter != nullptr);
    }
    // The runner's frame first: the other peer's request for the bot, prompted by its own hit,
    // then finds the bot gone rather than racing its death. A shooter on the other peer sees its
    // own bullet first, as it does in play (the copies of its bullets start a transform later).
    Peer* other = c.runs == &a ? &b : &a;
    if (c.shooter == other) run_for_frames({other}, 1);
    ASSERT_TRUE(run_until({c.runs, other}, [&] { return !a.object(id) && !b.object(id); })) << c.name;
    run_for_frames({&a, &b}, 60);
    EXPECT_EQ(a.tally->kills, c.kills_a) << c.name;
    EXPECT_EQ(b.tally->kills, c.kills_b) << c.name;
    if (c.shooter) {
      // The reward of "AddScore" as ever: one, to the shooter's avatar.
      const int gained = c.shooter->local()->player_score - score;
      EXPECT_GE(gained, Player_Control::kKillReward) << c.name;
      EXPECT_LT(gained, 2 * Player_Control::kKillReward) << c.name;
    }
  }
}

}  // namespace
}  // namespace rf::test
