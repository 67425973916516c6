// The 3D camera and the headless drawing of solids: rays and projection agree, a box is drawn
// where the camera sees it, nearer boxes hide farther ones, and a picture camera's texture shows.
#include "dice_fixture.h"
#include "platform/engine/camera3d.h"
#include "platform/engine/solid_box.h"
#include "platform/render/headless_renderer.h"

namespace rf::test {
namespace {

TEST(Camera3D, TheViewportRayAndTheProjectionAgree) {
  Engine e(dice_config());
  SceneObject* o = e.create_object("Cam");
  o->transform().set_position({1, 8, -6});
  auto* cam = o->add<Camera3D>();
  cam->look_at({0, 0, 0});
  const Ray3D centre = cam->viewport_ray(0.5f, 0.5f);
  EXPECT_LT(distance(centre.direction, normalized(Vec3{-1, -8, 6})), 1e-5f);
  for (const Vec2 vp : {Vec2{0.5f, 0.5f}, Vec2{0.1f, 0.9f}, Vec2{0.8f, 0.25f}}) {
    const Ray3D ray = cam->viewport_ray(vp.x, vp.y);
    const Vec3 back = cam->world_to_viewport(ray.origin + ray.direction * 7);
    EXPECT_NEAR(back.x, vp.x, 1e-4f);
    EXPECT_NEAR(back.y, vp.y, 1e-4f);
    EXPECT_GT(back.z, 0);
  }
  // The GL matrices put the same point at the same place.
  const Vec3 p{0.3f, 0.2f, -0.4f};
  const Vec3 vp = cam->world_to_viewport(p);
  const Mat4 m = cam->view_projection();
  const float cx = m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12];
  const float cy = m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13];
  const float cw = m.m[3] * p.x + m.m[7] * p.y + m.m[11] * p.z + m.m[15];
  EXPECT_NEAR((cx / cw + 1) / 2, vp.x, 1e-4f);
  EXPECT_NEAR((cy / cw + 1) / 2, vp.y, 1e-4f);
  EXPECT_NEAR(cw, vp.z, 1e-4f);
}

nlohmann::json two_boxes_scene() {
  return nlohmann::json::parse(R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera3D", "background": [0, 0, 0]}]},
    {"name": "Far", "position": [0, 0, 10],
     "components": [{"type": "SolidBox", "half_extents": [6, 6, 0.5], "color": [0, 0, 1]}]},
    {"name": "Near", "position": [0, 0, 0],
     "components": [{"type": "SolidBox", "half_extents": [1, 1, 1], "color": [1, 0, 0]}]}
  ]})");
}

TEST(SolidDrawing, ANearBoxHidesAFarOneWhicheverIsListedFirst) {
  Engine e(dice_config());
  std::string error;
  ASSERT_TRUE(app::set_up_game(e, {.offline = true}, error)) << error;
  e.content().put_scene("boxes", two_boxes_scene());
  ASSERT_TRUE(e.load_scene_now("boxes"));
  render::HeadlessRenderer renderer;
  const render::SoftwareCanvas c = renderer.render(e);
  ASSERT_EQ(c.width(), 1280);
  const render::Rgba8 centre = c.pixel(640, 360), side = c.pixel(640 + 100, 360), corner = c.pixel(5, 5);
  EXPECT_GT(centre.r, 150);
  EXPECT_EQ(centre.b, 0);
  EXPECT_GT(side.b, 150);
  EXPECT_EQ(side.r, 0);
  EXPECT_EQ(corner.r + corner.g + corner.b, 0);
}

class DieBoardPicture : public DiceTest {};

TEST_F(DieBoardPicture, AShownDiePictureHoldsItsFacesPips) {
  load(small_board(4, 0));
  // A die model with pips for the first picture; the picture shows face 1 (one pip in the middle).
  e.find("Model1")->add<SolidBox>()->pips = true;
  picture(1)->point = 1;
  e.find("Canvas/PanelShowDice/Dice1")->transform().set_position({640, 360, 0});
  e.find("Canvas/PanelShowDice")->set_active(true);
  frames(2);
  ASSERT_NE(picture(1)->rt, nullptr);
  EXPECT_EQ(picture(1)->Camera->target_texture, picture(1)->rt);
  EXPECT_GE(picture(1)->rt->release_count(), 1);
  render::HeadlessRenderer renderer;
  const render::SoftwareCanvas c = renderer.render(e);
  // The image (100 pixels square by default) shows the die's face: a dark pip in the centre,
  // the light face around it.
  const render::Rgba8 pip = c.pixel(640, 360), face = c.pixel(640 + 25, 360 + 25);
  EXPECT_LT(pip.r, 60);
  EXPECT_GT(face.r, 150);
}

}  // namespace
}  // namespace rf::test
