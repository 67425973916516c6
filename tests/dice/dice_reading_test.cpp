// Reading dice: the face table, the corner and edge cases, settling, and the die pictures.
#include <cmath>

#include "dice_fixture.h"
#include "platform/engine/solid_box.h"
#include "platform/physics/rigid_body3d.h"

namespace rf::test {
namespace {

struct FaceCase {
  int face;
  Quat rotation;  // turns that axis to the top
};

TEST(ScrDice, EveryFaceOfTheTableReadsFlatAndTurnedAboutTheVertical) {
  const FaceCase cases[] = {
      {1, axis_angle(kWorldRight, -90)},   // +forward up
      {2, axis_angle(kWorldForward, -90)}, // -right up
      {3, axis_angle(kWorldRight, 90)},    // -forward up
      {4, Quat::identity()},               // +up up
      {5, axis_angle(kWorldForward, 90)},  // +right up
      {6, axis_angle(kWorldRight, 180)},   // -up up
  };
  for (const FaceCase& c : cases)
    for (float yaw : {0.0f, 37.0f, -150.0f}) {
      EXPECT_EQ(Scr_Dice::side_up(axis_angle(kWorldUp, yaw) * c.rotation), c.face) << "yaw " << yaw;
    }
}

TEST(ScrDice, TheDieModelsMarkTheSameFacesTheDiceRead) {
  // Face order of the look: +x, -x, +y, -y, +z, -z.
  const Vec3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    // The turn that brings this face's normal to the top.
    const Vec3 n = normals[f];
    const Vec3 axis = cross(n, kWorldUp);
    const float angle = std::acos(std::clamp(dot(n, kWorldUp), -1.0f, 1.0f)) * kRadToDeg;
    const Quat q = axis.length() > 1e-6f ? axis_angle(axis, angle) : (n.y > 0 ? Quat::identity() : axis_angle(kWorldRight, 180));
    EXPECT_EQ(Scr_Dice::side_up(q), SolidBox::kFaceValues[static_cast<size_t>(f)]) << "face " << f;
  }
}

TEST(ScrDice, OnACornerNoFaceIsUpAndOnAnEdgeForwardWins) {
  // All three axes about 54.7 degrees from the vertical: each dot is 0.577, under 0.59.
  const Vec3 diagonal = normalized({1, 1, 1});
  const Vec3 axis = cross(diagonal, kWorldUp);
  const Quat corner = axis_angle(axis, std::acos(dot(diagonal, kWorldUp)) * kRadToDeg);
  EXPECT_EQ(Scr_Dice::side_up(corner), 0);
  // Forward and up both 45 degrees from the vertical: forward is tested first.
  const Quat edge = axis_angle(kWorldRight, -45);
  EXPECT_GT(dot(up_axis(edge), kWorldUp), 0.59f);
  EXPECT_EQ(Scr_Dice::side_up(edge), 1);
}

class DiceBoard : public DiceTest {};

TEST_F(DiceBoard, ADieStillFallingAtFiveSecondsCountsAsSettled) {
  load(small_board(4, 0, /*board=*/false));
  SceneObject* die = e.spawn("Dice", {0, 50, 0}, axis_angle(kWorldRight, 30));
  ASSERT_NE(die, nullptr);
  Scr_Dice* d = die->get<Scr_Dice>();
  seconds(4.9);
  EXPECT_FALSE(d->stop_dice);
  seconds(0.2);
  EXPECT_TRUE(d->stop_dice);
  // Nothing under it: it is still falling, and its face still follows its orientation.
  EXPECT_LT(die->get<phys::RigidBody3D>()->velocity().y, -10);
  EXPECT_EQ(d->point, d->CalcSideUp());
}

TEST_F(DiceBoard, ShackThrowsUpAndSetBeginPutsTheDieBack) {
  load(small_board(4, 0));
  SceneObject* die = e.spawn("Dice", {0, 3, 0}, Quat::identity());
  frames(1);
  Scr_Dice* d = die->get<Scr_Dice>();
  d->Shack();
  const Vec3 v = die->get<phys::RigidBody3D>()->velocity();
  EXPECT_FLOAT_EQ(v.y, 100);
  EXPECT_GE(v.x, -180);
  EXPECT_LT(v.x, 180);
  // Only turned about the vertical: the same face stays up.
  EXPECT_EQ(d->CalcSideUp(), 4);
  frames(30);
  EXPECT_GT(die->transform().position().y, 20);
  d->set_Begin();
  EXPECT_EQ(die->transform().position(), (Vec3{0, 3, 0}));
  EXPECT_EQ(d->CalcSideUp(), 4);
}

struct StepCase {
  int from, to;
};

TEST_F(DiceBoard, ThePictureButtonStepsOneToSixAndWraps) {
  load(small_board(4, 0));
  e.find("Canvas/PanelShowDice")->set_active(true);
  frames(1);
  UIImageDice* p = picture(1);
  ASSERT_NE(p, nullptr);
  for (const StepCase c : {StepCase{6, 1}, StepCase{0, 1}, StepCase{1, 2}, StepCase{5, 6}}) {
    p->point = c.from;
    p->btn_Dice();
    EXPECT_EQ(p->point, c.to) << "from " << c.from;
  }
}

TEST_F(DiceBoard, ThePictureCameraSitsTwoUnitsOutOnTheFaceSide) {
  load(small_board(4, 0));
  SceneObject* panel = e.find("Canvas/PanelShowDice");
  UIImageDice* p = picture(1);
  const Vec3 model = e.find("Model1")->transform().position();
  const struct {
    int point;
    Vec3 offset;
  } cases[] = {{0, {0, 0, 2}}, {1, {0, 0, 2}}, {2, {-2, 0, 0}}, {3, {0, 0, -2}},
               {4, {0, 2, 0}}, {5, {2, 0, 0}}, {6, {0, -2, 0}}, {9, {0, 0, 2}}};
  for (const auto& c : cases) {
    panel->set_active(false);
    p->point = c.point;  // written while hidden: placed when shown
    panel->set_active(true);
    frames(1);
    const Vec3 cam = p->Camera->transform().position();
    EXPECT_LT(distance(cam, model + c.offset), 1e-4f) << "point " << c.point;
    // And it looks at the model.
    EXPECT_GT(dot(forward_axis(p->Camera->transform().rotation()), normalized(model - cam)), 0.9999f);
  }
}

}  // namespace
}  // namespace rf::test
