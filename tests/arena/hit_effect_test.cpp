// Hit effects: shown where asked, turned at random, gone after their lifetime, and the hidden
// object comes back for the next effect of its template (sound included) instead of a new one.
#include "arena/hit_effect.h"
#include "arena_fixture.h"
#include "platform/engine/sound_source.h"

namespace rf::test {
namespace {

class HitEffectTest : public ArenaTest {};

TEST_F(HitEffectTest, AnEffectLastsItsLifetimeAndIsReusedAfterwards) {
  TemplateRef hit;
  hit.name = "Effect/Hit";
  const size_t before = e.object_count();
  show_effect(e, hit, {10, 20, 0});
  ASSERT_EQ(e.object_count(), before + 1);
  SceneObject* first = nullptr;
  e.for_each_behaviour([&](Behaviour& b) {
    if (dynamic_cast<SoundSource*>(&b)) first = &b.object();
  });
  ASSERT_NE(first, nullptr);
  const ObjectRef ref = first->ref();
  EXPECT_EQ(first->transform().position(), (Vec3{10, 20, 0}));
  EXPECT_TRUE(first->active());
  EXPECT_EQ(first->get<SoundSource>()->play_count(), 1);
  seconds(kEffectLifetime - 0.1);
  EXPECT_TRUE(first->active()) << "shown for its whole lifetime";
  seconds(0.2);
  ASSERT_TRUE(ref);
  EXPECT_FALSE(first->active()) << "hidden once its lifetime is over";
  // The next two effects: the hidden one comes back where asked, with its sound; the second is new.
  show_effect(e, hit, {-5, 7, 0});
  show_effect(e, hit, {1, 1, 0});
  EXPECT_EQ(e.object_count(), before + 2);
  EXPECT_TRUE(first->active());
  EXPECT_EQ(first->transform().position(), (Vec3{-5, 7, 0}));
  frames(1);
  EXPECT_EQ(first->get<SoundSource>()->play_count(), 2);
  seconds(kEffectLifetime + 0.1);
  EXPECT_FALSE(first->active());
  // An empty template shows nothing.
  show_effect(e, TemplateRef{}, {0, 0, 0});
  EXPECT_EQ(e.object_count(), before + 2);
}

}  // namespace
}  // namespace rf::test
