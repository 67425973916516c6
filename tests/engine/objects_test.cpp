// Transforms, hierarchy, path lookup and tag search.
#include <gtest/gtest.h>

#include "platform/engine/engine.h"

namespace rf {
namespace {

// Covers the object tree: world and local transforms, sibling order and path lookup, tag search
// and scene changes. Vectors are compared by component within 1e-4, because rotated positions are
// not exact in floating point. Reparenting, reordering and retagging show at once, whereas
// destroyed objects and a scene requested with load_scene change over when the frame ends.
void expect_near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

TEST(Objects, WorldAndLocalValuesFollowTheParent) {
  Engine e;
  SceneObject* p = e.create_object("p");
  p->transform().set_position({10, 0, 0});
  p->transform().set_rotation(Quat::from_z_degrees(90));
  SceneObject* c = e.create_object("c");
  c->transform().set_position({10, 5, 0});
  c->transform().set_parent(&p->transform(), true);  // keeps the world position
  expect_near(c->transform().position(), {10, 5, 0});
  // The world offset from p is (0, 5, 0); undoing p's turn of 90 degrees makes it (5, 0, 0).
  expect_near(c->transform().local_position(), {5, 0, 0});
  // Detaching this way keeps the local values, so c moves to (5, 0, 0) in the world; attaching it
  // again the same way brings it back to (10, 5, 0).
  c->transform().set_parent(nullptr, false);
  c->transform().set_parent(&p->transform(), false);  // keeps the local values
  expect_near(c->transform().position(), {10, 5, 0});
  EXPECT_NEAR(c->transform().rotation().z_degrees(), 0, 1e-3);  // -90 local under a parent at 90
  c->transform().set_local_rotation(Quat::identity());
  EXPECT_NEAR(c->transform().rotation().z_degrees(), 90, 1e-3);
  expect_near(c->transform().right(), {0, 1, 0});
}

TEST(Objects, SiblingOrderAndPathLookup) {
  Engine e;
  SceneObject* canvas = e.create_object("CustomCanvas");
  SceneObject* panel = e.create_object("Panel", &canvas->transform());
  SceneObject* a = e.create_object("A", &panel->transform());
  SceneObject* dialog = e.create_object("RewardDialog", &panel->transform());
  SceneObject* b = e.create_object("B", &panel->transform());
  EXPECT_EQ(e.find("CustomCanvas/Panel/RewardDialog"), dialog);
  EXPECT_EQ(e.find("CustomCanvas/Panel/Missing"), nullptr);
  EXPECT_EQ(e.find("Nope"), nullptr);
  EXPECT_EQ(dialog->transform().sibling_index(), 1);
  // The order goes from A, RewardDialog, B to B, A, RewardDialog, and once A is moved last to B,
  // RewardDialog, A.
  b->transform().set_sibling_index(0);
  EXPECT_EQ(panel->transform().child(0), &b->transform());
  EXPECT_EQ(panel->transform().child(1), &a->transform());
  a->transform().set_as_last_sibling();
  EXPECT_EQ(panel->transform().child(2), &a->transform());
  EXPECT_EQ(dialog->path(), "CustomCanvas/Panel/RewardDialog");
  EXPECT_FALSE(canvas->transform().set_parent(&dialog->transform()));  // no cycles
}

TEST(Objects, TagSearchIsInCreationOrderAndSkipsInactiveAndDestroyed) {
  Engine e;
  SceneObject* first = e.create_object("1");
  SceneObject* second = e.create_object("2");
  SceneObject* third = e.create_object("3");
  // Tags are set in the order third, first, second, so a list kept in tagging order would fail the
  // check below.
  third->set_tag("Box");
  first->set_tag("Box");  // retagging later keeps creation order
  second->set_tag("Box");
  EXPECT_EQ(e.find_with_tag("Box"), (std::vector<SceneObject*>{first, second, third}));
  second->set_active(false);
  EXPECT_EQ(e.find_with_tag("Box"), (std::vector<SceneObject*>{first, third}));
  e.destroy(first);
  e.frame();
  EXPECT_EQ(e.find_with_tag("Box"), (std::vector<SceneObject*>{third}));
  EXPECT_EQ(e.count_with_tag("Box"), 1u);
  EXPECT_TRUE(e.find_with_tag("Nothing").empty());
}

TEST(Objects, SceneLoadKeepsPersistentObjectsAndIsDeferred) {
  Engine e;
  // The braces spell {"objects": [{"name": "InOne"}]}: a name and value pair makes an object, and
  // the pair of braces around it an array.
  e.content().put_scene("one", {{"objects", {{{"name", "InOne"}}}}});
  e.content().put_scene("two", {{"objects", {{{"name", "InTwo"}}}}});
  ASSERT_TRUE(e.load_scene_now("one"));
  SceneObject* keeper = e.create_object("Music");
  keeper->set_persistent(true);
  // Held as a handle because the scene change destroys the object, after which a raw pointer would
  // dangle.
  ObjectRef in_one = e.find("InOne")->ref();
  e.load_scene("two");
  EXPECT_TRUE(in_one);  // until the frame ends
  e.frame();
  EXPECT_FALSE(in_one);
  EXPECT_NE(e.find("InTwo"), nullptr);
  EXPECT_NE(e.find("Music"), nullptr);
  EXPECT_EQ(e.scenes_loaded(), (std::vector<std::string>{"one", "two"}));
  e.load_scene("missing");
  e.frame();
  EXPECT_EQ(e.scene_name(), "two");  // a bad scene name keeps the current scene
}

}  // namespace
}  // namespace rf
