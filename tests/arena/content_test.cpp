// The shipped arena content: every catalogue hero's template, its bullet, and the game scene.
#include <set>

#include "arena/Control_Amm.h"
#include "arena/Control_Map.h"
#include "arena/FollowTarget.h"
#include "arena/UI_Hero.h"
#include "arena_fixture.h"
#include "platform/engine/camera.h"
#include "platform/engine/sprite.h"
#include "platform/physics/body2d.h"
#include "platform/physics/collider2d.h"

namespace rf::test {
namespace {

// Checks the shipped templates and scene instead of templates made by a test. One test goes
// through the catalogue in Scr_GameData, spawns the unit that an entry names and, for a gun,
// follows objAmm on to the bullet template. The other loads room_game and looks up its
// controllers, tags and walls. Pointers are asserted before they are used in most places, while
// plain values use EXPECT, so one run can report several wrong values.
class ShippedContent : public ArenaTest {};

TEST_F(ShippedContent, EveryCatalogueHeroIsAUnitWithItsOwnPictureAndAWorkingGun) {
  const Scr_GameData* data = Scr_GameData::In(e);
  ASSERT_NE(data, nullptr);
  std::set<std::string> pictures;
  int guns = 0, blocks = 0;
  for (const herogame_data& entry : data->hero_data) {
    const std::string name = entry.unit_template();
    SceneObject* o = e.spawn(name);
    ASSERT_NE(o, nullptr) << name;
    const Hero_Control* h = o->get<Hero_Control>();
    ASSERT_NE(h, nullptr) << name;
    EXPECT_EQ(o->tag(), "Hero") << name;
    EXPECT_TRUE(o->get<room::NetworkView>() && o->get<room::NetworkView>()->transfer_allowed) << name;
    EXPECT_NE(o->get<phys::Collider2D>(), nullptr) << name;
    EXPECT_GT(h->hero_hp, 0) << name;
    ASSERT_GT(o->transform().child_count(), 0u) << name;
    // Only child 0 is looked at, so the order of children in a template matters: a muzzle listed
    // before the picture fails here.
    const Sprite* picture = o->transform().child(0)->object().get<Sprite>();
    ASSERT_NE(picture, nullptr) << name << ": the first child carries the picture";
    // insert() reports false in `second` when an earlier hero already used the same sprite.
    EXPECT_TRUE(pictures.insert(picture->sprite).second) << name << " shares its picture";
    if (h->hero_type == heroType::gun) {
      ++guns;
      EXPECT_FALSE(h->MakeGun.empty()) << name;
      EXPECT_GT(h->hero_delay, 0) << name;
      SceneObject* b = e.spawn(h->objAmm.name);
      ASSERT_NE(b, nullptr) << name;
      const ScrAmm* amm = b->get<ScrAmm>();
      ASSERT_NE(amm, nullptr) << name;
      EXPECT_EQ(b->tag(), "Amm");
      EXPECT_NE(b->get<phys::Body2D>(), nullptr);
      EXPECT_NE(b->get<phys::Collider2D>(), nullptr);
      EXPECT_NE(b->transform().find_child("model"), nullptr);
      EXPECT_GT(amm->atk, 0);
      // The upper limit further down works out at 96 units a second, since 96 / 60 = 1.6 = 2 ×
      // 0.8.
      EXPECT_GT(amm->speed, 0);
      // Zero is allowed because a bullet bursts only when its hp falls below 0.
      EXPECT_GE(amm->hp, 0);
      // Contacts are not swept: a bullet moving farther in a 60 Hz frame than a unit is wide could pass it.
      EXPECT_LE(amm->speed / 60, 2 * 0.8f) << name;
    } else {
      // Whatever is not a gun lands here, so a further hero type would be counted as a block but
      // fail the next check.
      ++blocks;
      EXPECT_EQ(h->hero_type, heroType::block) << name;
    }
  }
  // Lower bounds, so the catalogue can grow without a change here.
  EXPECT_GE(guns, 10);
  EXPECT_GE(blocks, 3);
}

TEST_F(ShippedContent, TheGameSceneHasItsControllersAndObstacles) {
  // No frame is run after loading, so the checks see the scene as it was loaded.
  ASSERT_TRUE(e.load_scene_now("room_game"));
  ASSERT_NE(e.main_camera(), nullptr);
  EXPECT_EQ(FollowTarget::In(e), e.main_camera()->object().get<FollowTarget>());
  SceneObject* map = e.find("Map");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->get<room::NetworkView>()->scene_id, 1);
  EXPECT_GT(map->get<Control_Map>()->maxAI_Offline, 0);
  EXPECT_EQ(e.find_with_tag("AmmMap").size(), 1u);
  EXPECT_EQ(e.find_with_tag("UIControlPlayer").size(), 1u);
  ASSERT_NE(UI_Hero::In(e), nullptr);
  EXPECT_FALSE(UI_Hero::In(e)->panel_end->active());
  const Control_Amm* ray = e.find("AmmControl")->get<Control_Amm>();
  EXPECT_EQ(ray->layer, 1u << e.layer("Wall"));
  EXPECT_EQ(ray->layer & (1u << e.layer("Amm")), 0u) << "a bullet's own collider would always be the nearest hit";
  int walls = 0;
  // Counts direct children on the layer that the ammo ray tests. A child on another layer would
  // not stop bullets and is left out.
  for (Transform* w : e.find("Walls")->transform().children()) walls += w->object().layer() == e.layer("Wall") ? 1 : 0;
  EXPECT_GE(walls, 4);
}

}  // namespace
}  // namespace rf::test
