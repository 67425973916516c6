// Other fighters' fire is heard: a bot's heroes firing play the bot's far-fire sound when the bot
// is within its range of the camera, again only after a pause, and a crowd takes turns within the
// arena-wide budget of new voices. The local avatar's heroes leave it to the avatar's own shot.
#include <vector>

#include "arena/fire_sound.h"
#include "arena_fixture.h"
#include "platform/engine/sound_source.h"

namespace rf::test {
namespace {

class FireSound : public ArenaTest {
 protected:
  // `count` gun heroes for `owner`; nobody dies of the crossfire, so the crowd stays whole.
  void arm(Collector& owner, int count) {
    owner.player_hp = owner.player_hpmax = 1e9f;
    for (int i = 0; i < count; ++i) {
      Hero_Control* h = hero("Hero/Gunner", owner);
      ASSERT_NE(h, nullptr);
      h->hero_hp = 1e9f;
    }
  }
  // Keeps the bots aiming at a mark, so their heroes fire every frame they may.
  void firing_seconds(const std::vector<AI_Control*>& bots, double s) {
    SceneObject* mark = e.create_object("mark");
    for (int i = 0; i < static_cast<int>(s * 60); ++i) {
      for (AI_Control* b : bots) b->lock_tranform = mark->ref();
      e.frame();
    }
  }
  static SoundSource* gunfire(const Collector& c) {
    const Transform* t = c.transform().find_child("Gunfire");
    return t ? t->object().get<SoundSource>() : nullptr;
  }
};

TEST_F(FireSound, ANearBotIsHeardAFarOneAndTheLocalAvatarsHeroesAreNot) {
  Player_Control* me = avatar({0, 0, 0});
  AI_Control* near_bot = bot({15, 5, 0}, "near");
  AI_Control* far_bot = bot({150, 150, 0}, "far");
  ASSERT_TRUE(me && near_bot && far_bot);
  for (Collector* c : std::initializer_list<Collector*>{me, near_bot, far_bot}) {
    ASSERT_NE(gunfire(*c), nullptr);
    arm(*c, 4);
  }
  frames(2);
  e.input().set_button("Fire1", true);
  firing_seconds({near_bot, far_bot}, 2);
  e.input().set_button("Fire1", false);
  const SoundSource* own = me->object().get<SoundSource>();
  EXPECT_GT(own->play_count(), 0);                 // the avatar's own shot
  EXPECT_EQ(gunfire(*me)->play_count(), 0);        // not doubled by its heroes
  EXPECT_GE(gunfire(*near_bot)->play_count(), 3);  // heard, over and over
  EXPECT_EQ(gunfire(*far_bot)->play_count(), 0);   // out of range: no voice spent
  // Heard again only after a pause, however fast its heroes fire.
  EXPECT_LE(gunfire(*near_bot)->play_count(),
            static_cast<int>(2 / FireSoundBudget::of(e).settings().fighter_gap) + 1);
}

TEST_F(FireSound, ACrowdOfBotsStaysWithinTheArenaBudget) {
  std::vector<AI_Control*> bots;
  for (int i = 0; i < 40; ++i) {
    AI_Control* b = bot({static_cast<float>(i % 8) * 4 - 14, static_cast<float>(i / 8) * 4 - 8, 0}, "bot" + std::to_string(i));
    ASSERT_NE(b, nullptr);
    arm(*b, Collector::kMaxHeroes);
    bots.push_back(b);
  }
  frames(2);
  const double seconds = 2;
  firing_seconds(bots, seconds);
  int plays = 0, heard = 0;
  for (const AI_Control* b : bots) {
    plays += gunfire(*b)->play_count();
    heard += gunfire(*b)->play_count() > 0 ? 1 : 0;
  }
  const FireSoundBudget& budget = FireSoundBudget::of(e);
  const FireSoundSettings& s = budget.settings();
  EXPECT_LE(plays, s.max_starts * (static_cast<int>(seconds / s.window) + 1));
  EXPECT_GE(plays, s.max_starts * static_cast<int>(seconds / s.window) / 2);  // a steady patter, not silence
  EXPECT_GT(budget.refused(), 0u);
  // Turns go round: more bots are heard than a window lets start, so not only the first few.
  EXPECT_GE(heard, 2 * s.max_starts);
}

}  // namespace
}  // namespace rf::test
