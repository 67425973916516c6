// Bots: hero choice and the cap of 18, wander and chase, sensor targeting, the state stream,
// bullet hits, and death with one reward and the kill count of the local player.
#include <set>

#include "arena/Hero_Control.h"
#include "arena/player_kills.h"
#include "arena_fixture.h"
#include "platform/physics/proximity_sensor.h"
#include "platform/room/state_stream.h"

namespace rf::test {
namespace {

struct KillTally : PlayerKillCounter {
  int kills = 0;
  void count_player_kill() override { ++kills; }
};

class BotTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    e.singletons().set<PlayerKillCounter>(tally);
  }

  // A bot that stays put and builds nothing until the test says so.
  AI_Control* still_bot(Vec3 at, std::string name = "敌人123") {
    AI_Control* b = bot(at, std::move(name));
    b->player_speed = 0;
    b->player_box = 0;
    return b;
  }
  // A bullet of `shooter` at `at`, marked as a human player's hero bullet when `human`.
  ScrAmm* shot(Vec3 at, const Collector* shooter, float atk, bool human) {
    ScrAmm* b = bullet(at, shooter);
    b->atk = atk;
    if (human) b->transform().find_child(ScrAmm::kModelChild)->object().set_tag(Hero_Control::kShooterTag);
    return b;
  }
  std::multiset<std::string> hero_templates(const AI_Control& b) const {
    std::multiset<std::string> out;
    for (const Transform* t : b.hero_container()->children())
      out.insert(t->object().get<room::NetworkView>()->template_name());
    return out;
  }
  int catalogue_size() { return static_cast<int>(Scr_GameData::In(e)->hero_data.size()); }

  std::shared_ptr<KillTally> tally = std::make_shared<KillTally>();
};

TEST_F(BotTest, HeroChoiceTakesTheTableRowOrTheWholeCatalogueBeyondIt) {
  AI_Control* b = still_bot({});
  const int n = catalogue_size();
  for (int row = 0; row < AI_Control::kTableRows; ++row) {
    b->step_random = row;
    const auto& cells = AI_Control::kHeroTable[static_cast<size_t>(row)];
    const std::set<int> expected(cells.begin(), cells.end());
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) seen.insert(b->choose_hero(n));
    EXPECT_EQ(seen, expected) << "row " << row;
  }
  for (int step : {8, 30, AI_Control::kStepRandomEnd - 1}) {
    b->step_random = step;
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) seen.insert(b->choose_hero(n));
    EXPECT_EQ(seen.size(), static_cast<size_t>(n)) << "step_random " << step;
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), n - 1);
  }
}

TEST_F(BotTest, StepRandomIsDrawnFromZeroTo58AtCreation) {
  std::set<int> rows;
  for (int i = 0; i < 600; ++i) {
    AI_Control* b = bot({static_cast<float>(i % 100), 50, 0});
    rows.insert(b->step_random);
    e.destroy(&b->object());
    frames(1);
  }
  EXPECT_EQ(*rows.begin(), 0);
  EXPECT_EQ(*rows.rbegin(), 58);
  EXPECT_GT(rows.size(), 50u);
}

TEST_F(BotTest, BuildsFromItsRowPaysEachEntryAndStopsAt18) {
  const auto& catalogue = Scr_GameData::In(e)->hero_data;
  AI_Control* b = still_bot({});
  b->step_random = 1;  // entries 0 and 1 only
  seconds(2.9 + b->timer_phase());
  EXPECT_EQ(b->hero_count(), 0u) << "nothing is built before 3 s and the bot's phase";
  b->player_box = 100000;
  seconds(0.2);
  ASSERT_EQ(b->hero_count(), 1u);
  const int paid = 100000 + 1 - b->player_box;  // the income of 3 s came in too
  EXPECT_TRUE(paid == catalogue[0].box || paid == catalogue[1].box) << paid;
  seconds(40);
  EXPECT_EQ(b->hero_count(), static_cast<size_t>(Collector::kMaxHeroes));
  for (const std::string& t : hero_templates(*b))
    EXPECT_TRUE(t == catalogue[0].unit_template() || t == catalogue[1].unit_template()) << t;
  // At the cap nothing more is built or paid, however rich the bot; only the income comes in.
  b->player_box = 100000;
  seconds(10);
  EXPECT_EQ(b->hero_count(), static_cast<size_t>(Collector::kMaxHeroes));
  EXPECT_EQ(b->player_box, 100000 + 5);
}

TEST_F(BotTest, TooFewBoxPointsBuildNothing) {
  AI_Control* b = still_bot({});
  b->step_random = 0;
  seconds(7.1 + b->timer_phase());  // income of 1 every 2 s from 3 s on: 3 points, below every entry
  EXPECT_EQ(b->hero_count(), 0u);
  EXPECT_EQ(b->player_box, 3);
}

TEST_F(BotTest, OnTheOwnerStartingBoxAndScoreAreDrawnAndIncomeRunsEveryTwoSeconds) {
  AI_Control* b = bot({});
  EXPECT_GE(b->player_box, 50);
  EXPECT_LE(b->player_box, 349);
  EXPECT_GE(b->player_score, 50);
  EXPECT_LE(b->player_score, 549);
  EXPECT_EQ(b->object().layer(), e.layer("Player"));
  EXPECT_EQ(b->player_name, "敌人123");
  b->player_speed = 0;
  b->player_box = 0;  // nothing to build with but the income
  const int score = b->player_score;
  seconds(9.1 + b->timer_phase());  // 3, 5, 7, 9 s past the bot's phase
  EXPECT_EQ(b->player_score, score + 4);
  EXPECT_EQ(b->player_box, 4);
}

// Bots made in one frame (as the spawner's, made 2 s apart, also are in effect) spread their 2 s
// timers over the period instead of running them all in one frame; each keeps its own beat.
TEST_F(BotTest, BotsMadeTogetherRunTheirTimersInDifferentFrames) {
  std::vector<AI_Control*> bots;
  for (int i = 0; i < 40; ++i)
    bots.push_back(still_bot({static_cast<float>(i * 4 - 80), 0, 0}, "敌人" + std::to_string(100 + i)));
  std::vector<int> last(bots.size());
  std::vector<std::vector<double>> ticks(bots.size());
  for (size_t i = 0; i < bots.size(); ++i) last[i] = bots[i]->player_score;
  const double t0 = e.clock().time();
  int most_in_a_frame = 0;
  while (e.clock().time() < t0 + 9) {
    e.frame();
    int now = 0;
    for (size_t i = 0; i < bots.size(); ++i) {
      if (bots[i]->player_score == last[i]) continue;
      last[i] = bots[i]->player_score;
      ticks[i].push_back(e.clock().time() - t0);
      ++now;
    }
    most_in_a_frame = std::max(most_in_a_frame, now);
  }
  EXPECT_LE(most_in_a_frame, 2);
  for (size_t i = 0; i < bots.size(); ++i) {
    ASSERT_GE(ticks[i].size(), 3u) << "bot " << i;
    EXPECT_GE(ticks[i][0], AI_Control::kFirstDecision - 0.01);
    EXPECT_LT(ticks[i][0], AI_Control::kFirstDecision + AI_Control::kTimerSpread + 0.01);
    EXPECT_NEAR(ticks[i][1] - ticks[i][0], AI_Control::kLockPeriod, 0.02);
  }
}

TEST_F(BotTest, WanderPicksAWholePointInTheSquareChaseHeadsNearTheNearestFighter) {
  AI_Control* b = still_bot({});
  AI_Control* other = still_bot({60, 0, 0}, "敌人200");
  for (int i = 0; i < 50; ++i) {
    b->mode_ai = 0;
    b->lockMove();
    const Vec3 m = b->move_tranform;
    EXPECT_TRUE(std::floor(m.x) == m.x && std::floor(m.y) == m.y && m.z == 0);
    EXPECT_TRUE(m.x >= -180 && m.x <= 179 && m.y >= -180 && m.y <= 179) << m.x << "," << m.y;
  }
  Player_Control* p = avatar({-50, 70, 0});
  std::set<int> modes;
  // The bot 60 away, then the avatar moved to 40 away: the nearest is chased, whatever was made last.
  for (const Collector* prey : {static_cast<const Collector*>(other), static_cast<const Collector*>(p)}) {
    if (prey == p) p->transform().set_position({0, -40, 0});
    for (int i = 0; i < 50; ++i) {
      b->mode_ai = 1;
      b->lockMove();
      modes.insert(b->mode_ai);
      const Vec3 d = b->move_tranform - prey->transform().position();
      EXPECT_TRUE(d.x >= -5 && d.x <= 4 && d.y >= -5 && d.y <= 4) << d.x << "," << d.y;
    }
  }
  EXPECT_EQ(modes, (std::set<int>{0, 1})) << "the next mode is a coin toss";
  // Alone, a chasing bot keeps its point.
  p->object().set_tag("Untagged");
  other->object().set_tag("Untagged");
  b->move_tranform = {7, 8, 0};
  b->mode_ai = 1;
  b->lockMove();
  EXPECT_EQ(b->move_tranform, (Vec3{7, 8, 0}));
}

// The avatar, made before the bots, among six bots in random places: every chase decision goes to
// the nearest fighter, so the avatar is hunted whenever it is the nearest (creation order sent
// each bot after the newest bot instead, and the avatar was nearly never chosen).
TEST_F(BotTest, ChasesHuntTheAvatarWheneverItIsTheNearest) {
  Player_Control* p = avatar();
  std::vector<AI_Control*> bots;
  for (int i = 0; i < 6; ++i) bots.push_back(still_bot({}, "敌人" + std::to_string(300 + i)));
  Random layout(17);
  int avatar_nearest = 0, avatar_chased = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<Collector*> fighters{p};
    for (AI_Control* b : bots) fighters.push_back(b);
    for (Collector* f : fighters)
      f->transform().set_position(
          {static_cast<float>(layout.range(-180, 180)), static_cast<float>(layout.range(-180, 180)), 0});
    AI_Control* chaser = bots[static_cast<size_t>(round) % bots.size()];
    const Vec3 from = chaser->transform().position();
    const Collector* nearest = nullptr;
    for (const Collector* f : fighters)
      if (f != chaser && (!nearest || planar_distance(from, f->transform().position()) <
                                          planar_distance(from, nearest->transform().position())))
        nearest = f;
    chaser->mode_ai = 1;
    chaser->lockMove();
    const Vec3 d = chaser->move_tranform - nearest->transform().position();
    EXPECT_TRUE(d.x >= -5 && d.x <= 4 && d.y >= -5 && d.y <= 4) << "round " << round;
    if (nearest == p) {
      ++avatar_nearest;
      if (d.x >= -5 && d.x <= 4 && d.y >= -5 && d.y <= 4) ++avatar_chased;
    }
  }
  EXPECT_GT(avatar_nearest, 20) << "the layouts put the avatar nearest often enough to judge";
  EXPECT_EQ(avatar_chased, avatar_nearest);
}

TEST_F(BotTest, TheOwnerWalksToItsPointAtItsSpeed) {
  AI_Control* b = still_bot({});
  b->player_speed = 10;
  b->move_tranform = {100, 0, 0};
  frames(30);
  EXPECT_NEAR(b->transform().position().x, 5.0f, 1e-3);
}

TEST_F(BotTest, LocksOntoTheNearestFighterInRangeKeepsItWhenNoneAndFiresWhileItExists) {
  AI_Control* b = still_bot({});
  AI_Control* far_bot = still_bot({20, 0, 0}, "敌人200");
  Player_Control* near_avatar = avatar({0, 10, 0});
  SceneObject* box = e.spawn("Box", {3, 3, 0});  // not on the sensor's layers
  ASSERT_NE(box, nullptr);
  seconds(3.05 + b->timer_phase());  // the first lockPlayer
  EXPECT_EQ(b->lock_tranform, near_avatar->object().ref());
  frames(1);
  EXPECT_TRUE(b->anim->get_bool("a_Atk"));
  EXPECT_NEAR(b->transform().rotation().z_degrees(), 90, 1e-3);  // facing the avatar above it
  // The avatar leaves the sensor's range: the bot now finds the other bot.
  near_avatar->transform().set_position({0, 150, 0});
  seconds(2);
  EXPECT_EQ(b->lock_tranform, far_bot->object().ref());
  // Nobody in range: the previous target stays, wherever it goes, and the bot keeps firing.
  far_bot->transform().set_position({-150, 0, 0});
  seconds(2);
  EXPECT_EQ(b->lock_tranform, far_bot->object().ref());
  EXPECT_TRUE(b->anim->get_bool("a_Atk"));
  EXPECT_NEAR(std::fabs(b->transform().rotation().z_degrees()), 180, 1e-3);
  // A destroyed target counts as none.
  e.destroy(&far_bot->object());
  frames(2);
  EXPECT_FALSE(b->anim->get_bool("a_Atk"));
}

TEST_F(BotTest, XLookRotation2DFacesAlongTheVectorFromTheSecondPointToTheFirst) {
  struct Case {
    Vec3 target, from;
    float degrees;
  };
  const Case cases[] = {{{1, 0, 0}, {}, 0},       {{0, 1, 0}, {}, 90},    {{5, 5, 0}, {4, 4, 0}, 45},
                        {{0, -3, 0}, {}, -90},   {{-2, 2, 0}, {}, 135}};
  for (const Case& c : cases)
    EXPECT_NEAR(AI_Control::XLookRotation2D(c.target, c.from).z_degrees(), c.degrees, 1e-3)
        << c.target.x << "," << c.target.y;
}

TEST_F(BotTest, TheStreamCarriesHealthThenScoreAndRefusesBadStreams) {
  AI_Control* b = still_bot({});
  b->player_hp = 123.5f;
  b->player_score = -7;
  room::StateStream out;
  b->write_state(out);
  ASSERT_EQ(out.bytes().size(), 8u);
  room::StateStream back(out.bytes());
  EXPECT_EQ(back.read_float(), 123.5f);
  EXPECT_EQ(back.read_int(), -7);

  AI_Control* copy = still_bot({50, 0, 0});
  room::StateStream in(out.bytes());
  copy->read_state(in);
  EXPECT_EQ(copy->player_hp, 123.5f);
  EXPECT_EQ(copy->player_score, -7);
  // A short stream, or a health that is no number, changes nothing.
  std::vector<uint8_t> short_bytes(out.bytes().begin(), out.bytes().begin() + 6);
  room::StateStream short_in(short_bytes);
  copy->player_hp = 1;
  copy->read_state(short_in);
  room::StateStream nan_out;
  nan_out.write(std::nanf(""));
  nan_out.write(int32_t{5});
  room::StateStream nan_in(nan_out.bytes());
  copy->read_state(nan_in);
  EXPECT_EQ(copy->player_hp, 1);
  EXPECT_EQ(copy->player_score, -7);
  EXPECT_EQ(copy->dropped_states(), 2u);
}

TEST_F(BotTest, BulletsOfItsOwnHeroesPassOthersHurtEvenWhenTheirShooterIsGone) {
  AI_Control* b = still_bot({});
  AI_Control* other = still_bot({60, 0, 0}, "敌人200");
  Player_Control* p = avatar({-60, 0, 0});
  AI_Control* gone = still_bot({0, 60, 0}, "敌人300");
  const float hp = b->player_hp;
  struct Case {
    const Collector* shooter;
    float damage;
    const char* what;
  };
  const Case cases[] = {{b, 0, "own"}, {other, 6, "another bot"}, {p, 6, "an avatar"}, {gone, 6, "a shooter since gone"}};
  float expected = hp;
  for (const Case& c : cases) {
    ScrAmm* s = shot(b->transform().position(), c.shooter, 6, false);
    const ObjectRef ref = s->object().ref();
    if (c.shooter == gone) e.destroy(&gone->object());  // gone by the time the bullet meets the bot
    frames(1);
    expected -= c.damage;
    EXPECT_EQ(b->player_hp, expected) << c.what;
    EXPECT_EQ(static_cast<bool>(ref), c.damage == 0) << c.what << ": a bullet that hurts is removed";
    if (SceneObject* left = ref.get()) e.destroy(left);
    frames(1);
  }
}

TEST_F(BotTest, ADeathRewardsTheKillerOnceAndCountsOnlyTheLocalPlayersHeroKills) {
  struct Case {
    const char* killer;  // "avatar", "bot" or "gone"
    bool human_bullet;   // the "model" child tagged as a human player's hero bullet
    int reward;          // score and box points the killer gains
    int kills;           // player kills counted on this peer
  };
  const Case cases[] = {
      {"avatar", true, 10, 1},
      {"bot", false, 20, 0},
      {"gone", true, 0, 0},
  };
  float x = -120;
  for (const Case& c : cases) {
    x += 60;
    tally->kills = 0;
    AI_Control* victim = still_bot({x, 0, 0}, "敌人400");
    Collector* killer = std::string(c.killer) == "avatar" ? static_cast<Collector*>(avatar({x, 40, 0}))
                                                          : still_bot({x, 40, 0}, "敌人500");
    const int score = killer->player_score, box = killer->player_box;
    // Two lethal bullets in one frame: health ends exactly at 0 with the first.
    shot(victim->transform().position(), killer, victim->player_hp, c.human_bullet);
    shot(victim->transform().position(), killer, 50, c.human_bullet);
    if (std::string(c.killer) == "gone") e.destroy(&killer->object());
    const ObjectRef victim_ref = victim->object().ref();
    frames(3);
    EXPECT_FALSE(victim_ref) << c.killer << ": the bot is gone";
    if (std::string(c.killer) != "gone") {
      EXPECT_EQ(killer->player_score, score + c.reward) << c.killer;
      EXPECT_EQ(killer->player_box, box + c.reward) << c.killer;
    }
    EXPECT_EQ(tally->kills, c.kills) << c.killer;
  }
}

TEST_F(BotTest, ARoomOwnedBotsKillOnTheMasterRewardsTheBotThere) {
  // The room owns the shooter: the reward must reach the master client that runs it, here.
  AI_Control* killer = still_bot({0, 40, 0}, "敌人500");
  struct Case {
    const char* victim;
    int reward;
  };
  for (const Case& c : {Case{"avatar", 20}, Case{"hero", 20}}) {
    const int score = killer->player_score;
    SceneObject* target = nullptr;
    if (std::string(c.victim) == "avatar") {
      Player_Control* p = avatar({50, 0, 0});
      target = &p->object();
      shot(p->transform().position(), killer, p->player_hp + 1, false);
    } else {
      Player_Control* p = avatar({-50, 0, 0});
      Hero_Control* h = hero("Hero/Rampart", *p);
      seconds(1);
      target = &h->object();
      shot(h->transform().position(), killer, h->hero_hp + 1, false);
    }
    const ObjectRef ref = target->ref();
    frames(3);
    EXPECT_FALSE(ref) << c.victim;
    EXPECT_EQ(killer->player_score, score + c.reward) << c.victim;
  }
}

TEST_F(BotTest, OfflineHeroesFarFromTheCameraAreHidden) {
  AI_Control* near_bot = still_bot({10, 0, 0});
  AI_Control* far_bot = still_bot({100, 0, 0}, "敌人200");
  seconds(1.1);
  EXPECT_TRUE(near_bot->hero_container()->object().active());
  EXPECT_FALSE(far_bot->hero_container()->object().active());
}

}  // namespace
}  // namespace rf::test
