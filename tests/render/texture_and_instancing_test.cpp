// Cameras drawing into render textures, images showing them, and instanced batches: what the
// draw list holds for them and what the software rasteriser makes of it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/graphics.h"
#include "platform/render/headless_renderer.h"
#include "platform/render/scene_draw_list.h"
#include "render_test_util.h"
#include "scene_helpers.h"

namespace rf::render {
namespace {

using test::kPureRed;

using test::add_camera;
using test::add_control;
using test::add_sprite;


// A second camera, not tagged as the main one, drawing into a new texture.
Camera* add_texture_camera(Engine& e, int side, float size, Vec3 position) {
  SceneObject* o = e.create_object("MapCamera");
  o->transform().set_position(position);
  Camera* c = o->add<Camera>();
  c->size = size;
  c->target_texture = e.graphics().create_render_texture(side, side, 16);
  c->background = Color{0, 0, 0, 1};
  return c;
}

TEST(RenderTexture, SizeAndDepthAreKeptSaneAndReleasesCounted) {
  Engine e;
  RenderTexturePtr a = e.graphics().create_render_texture(256, 256, 16);
  RenderTexturePtr b = e.graphics().create_render_texture(0, 100000, 7);
  EXPECT_EQ(a->width(), 256);
  EXPECT_EQ(a->height(), 256);
  EXPECT_EQ(a->depth_bits(), 16);
  EXPECT_EQ(b->width(), 1);
  EXPECT_EQ(b->height(), e.graphics().limits().max_texture_side);
  EXPECT_EQ(b->depth_bits(), 16);
  EXPECT_NE(a->id(), b->id());
  const uint64_t v = a->storage_version();
  a->release();
  a->release();
  EXPECT_EQ(a->release_count(), 2);
  EXPECT_NE(a->storage_version(), v);
}

TEST(Cameras, TheMainCameraIsTheTaggedOneThatDrawsOnScreen) {
  Engine e;
  Camera* first = add_camera(e);
  Camera* second = add_camera(e, 20);
  Camera* map = add_texture_camera(e, 64, 10, {});
  EXPECT_EQ(e.main_camera(), first);
  // A tagged camera drawing into a texture is not the main camera.
  first->target_texture = e.graphics().create_render_texture(32, 32, 0);
  EXPECT_EQ(e.main_camera(), second);
  EXPECT_EQ(e.texture_cameras(), (std::vector<CameraBase*>{first, map}));
  // Inactive or disabled cameras draw nowhere.
  map->object().set_active(false);
  first->set_enabled(false);
  EXPECT_TRUE(e.texture_cameras().empty());
  // A texture camera maps points over its texture, not the screen.
  Camera* t = add_texture_camera(e, 100, 10, {5, 0, 0});
  const Vec2 p = t->world_to_screen({5, 10, 0});
  EXPECT_FLOAT_EQ(p.x, 50);
  EXPECT_FLOAT_EQ(p.y, 100);
}

TEST(TexturePasses, ASecondCameraDrawsTheWorldIntoItsTextureAndAnImageShowsIt) {
  Engine e;
  add_camera(e, 10);
  add_sprite(e, "Far", {100, 0, 0}, "square", {1, 0, 0, 1}, {20, 20});
  add_sprite(e, "Near", {0, 0, 0}, "circle");
  Camera* map = add_texture_camera(e, 128, 50, {50, 0, 0});
  auto* image = add_control<Image>(e, "Minimap", {100, 600, 0});
  image->texture = map->target_texture;

  const DrawList list = build_draw_list(e, {});
  ASSERT_EQ(list.texture_passes.size(), 1u);
  const TexturePass& pass = list.texture_passes[0];
  EXPECT_EQ(pass.texture, map->target_texture);
  EXPECT_EQ(pass.list.width, 128);
  EXPECT_EQ(pass.list.height, 128);
  EXPECT_EQ(pass.list.background, (Rgba8{0, 0, 0, 255}));
  // The pass holds the world layer only; the image is a texture view in the UI layer.
  EXPECT_EQ(pass.list.world_count, 2u);
  EXPECT_EQ(pass.list.commands.size(), 2u);
  EXPECT_EQ(list.world_count, 2u);
  ASSERT_EQ(list.commands.size(), 3u);
  const auto* view = std::get_if<TextureViewCommand>(&list.commands[2]);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->pass, 0);
  EXPECT_EQ(view->texture_id, map->target_texture->id());
  EXPECT_FLOAT_EQ(view->box.x0, 50);
  EXPECT_FLOAT_EQ(view->box.y0, 70);

  // With its camera switched off the image still refers to the texture, but no pass fills it.
  map->object().set_active(false);
  const DrawList off = build_draw_list(e, {});
  EXPECT_TRUE(off.texture_passes.empty());
  EXPECT_EQ(std::get<TextureViewCommand>(off.commands.back()).pass, -1);
}

// A camera kind the 2D renderer does not know, such as a perspective one.
class OtherCamera : public CameraBase {};

TEST(TexturePasses, OtherCamerasGetAPassOnlyThroughTheBuilder) {
  Engine e;
  auto* other = e.create_object("Other")->add<OtherCamera>();
  other->target_texture = e.graphics().create_render_texture(40, 30, 24);
  RenderSettings s;
  EXPECT_TRUE(build_draw_list(e, s).texture_passes.empty());
  int asked = 0;
  s.texture_pass_builder = [&](const Engine&, const CameraBase& c, DrawList& pass) {
    ++asked;
    EXPECT_EQ(&c, other);
    EXPECT_EQ(pass.width, 40);
    EXPECT_EQ(pass.height, 30);
    pass.commands.emplace_back(BoxCommand{{0, 0, 10, 10}, kPureRed});
    return asked == 1;
  };
  const DrawList first = build_draw_list(e, s);
  ASSERT_EQ(first.texture_passes.size(), 1u);
  EXPECT_EQ(first.texture_passes[0].list.world_count, 1u);
  EXPECT_TRUE(build_draw_list(e, s).texture_passes.empty());  // the builder declined
}

TEST(TexturePasses, TheMinimapPictureAppearsInAHeadlessScreenshot) {
  Engine e;
  add_camera(e, 10);
  // Only the map camera sees the red block.
  add_sprite(e, "Block", {100, 0, 0}, "square", {1, 0, 0, 1}, {40, 40});
  Camera* map = add_texture_camera(e, 64, 50, {100, 0, 0});
  auto* image = add_control<Image>(e, "Minimap", {100, 620, 0});  // a 100x100 box at (50..150, 50..150)
  image->texture = map->target_texture;

  HeadlessRenderer r;
  const SoftwareCanvas c = r.render(e);
  const Rgba8 bg = r.settings().background;
  EXPECT_EQ(c.pixel(100, 100), kPureRed);                      // the block, in the middle of the picture
  EXPECT_EQ(c.pixel(55, 55), (Rgba8{0, 0, 0, 255}));       // the map's background round it
  EXPECT_EQ(c.pixel(200, 100), bg);                        // outside the image
  EXPECT_EQ(c.pixel(640, 360), bg);                        // the main camera does not see the block
  EXPECT_TRUE(r.problems().empty()) << r.problems().front();
}

TEST(Instancing, TheGraphicsRecordRefusesBadCallsAndRestartsEachFrame) {
  GraphicsLimits limits;
  limits.max_instances_per_frame = 2000;
  Graphics g(limits);
  std::vector<Mat4> m(1024);
  const Material mat{"circle", {1, 0, 0, 1}};
  EXPECT_TRUE(g.draw_mesh_instanced("quad", 0, mat, m.data(), 1023));
  EXPECT_FALSE(g.draw_mesh_instanced("quad", 0, mat, m.data(), 1024));  // over the per-call limit
  EXPECT_FALSE(g.draw_mesh_instanced("quad", 0, mat, m.data(), 0));
  EXPECT_FALSE(g.draw_mesh_instanced("quad", 0, mat, nullptr, 5));
  EXPECT_TRUE(g.draw_mesh_instanced("quad", 0, mat, m.data(), 977));
  EXPECT_FALSE(g.draw_mesh_instanced("quad", 0, mat, m.data(), 1));  // the frame's budget is spent
  EXPECT_EQ(g.instanced_batches().size(), 2u);
  EXPECT_EQ(g.instances_this_frame(), 2000u);
  EXPECT_EQ(g.instanced_batches()[1].first, 1023u);
  EXPECT_EQ(g.total_calls(), 2u);
  EXPECT_EQ(g.refused_calls(), 4u);
  g.begin_frame();
  EXPECT_TRUE(g.instanced_batches().empty());
  EXPECT_EQ(g.instances_this_frame(), 0u);
  EXPECT_EQ(g.total_calls(), 2u);
}

TEST(Instancing, AHandedOverBlockIsSharedForTheFrameNotCopied) {
  Graphics g;
  auto block = std::make_shared<std::vector<Mat4>>(10);
  (*block)[7] = Mat4::trs({7, 0, 0}, Quat::identity(), {1, 1, 1});
  EXPECT_FALSE(g.draw_mesh_instanced("quad", 0, {}, block, 8, 3));  // past the end
  EXPECT_FALSE(g.draw_mesh_instanced("quad", 0, {}, MatrixBlock{}, 0, 1));
  ASSERT_TRUE(g.draw_mesh_instanced("quad", 0, {}, block, 5, 5));
  EXPECT_EQ(g.refused_calls(), 2u);
  EXPECT_EQ(g.instances_this_frame(), 5u);
  EXPECT_TRUE(g.matrices().empty());
  const auto m = g.matrices(g.instanced_batches()[0]);
  EXPECT_EQ(m.data(), block->data() + 5);
  EXPECT_EQ(m[2].m[12], 7);
  EXPECT_EQ(block.use_count(), 2);
  g.begin_frame();
  EXPECT_EQ(block.use_count(), 1);
}

TEST(Instancing, BatchesAreWorldCommandsOverTheSpritesAndDrawAsSmallShapes) {
  Engine e;
  add_camera(e, 10);  // 36 px per unit on 1280x720
  add_sprite(e, "Ground", {0, 0, 0}, "square", {0, 0, 1, 1}, {2, 2});
  add_control<TextLabel>(e, "Label", {100, 700, 0})->text = "hi";
  const Mat4 m[3] = {Mat4::trs({0, 0, 0}, Quat::identity(), {0.5f, 0.5f, 1}),
                     Mat4::trs({5, 2, 0}, Quat::from_z_degrees(45), {1, 1, 1}),
                     Mat4::trs({-5, -2, 0}, Quat::identity(), {2, 1, 1})};
  ASSERT_TRUE(e.graphics().draw_mesh_instanced("quad", 0, {"square", {1, 0, 0, 1}}, m, 3));

  const DrawList list = build_draw_list(e, {});
  ASSERT_EQ(list.world_count, 2u);
  const auto* batch = std::get_if<InstancedCommand>(&list.commands[1]);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->mesh, "quad");
  EXPECT_EQ(batch->sprite, "square");
  EXPECT_EQ(batch->tint, kPureRed);
  ASSERT_EQ(batch->matrices.size(), 3u);
  const Point p = batch->view.apply(5, 2);
  EXPECT_FLOAT_EQ(p.x, 640 + 5 * 36);
  EXPECT_FLOAT_EQ(p.y, 360 - 2 * 36);

  HeadlessRenderer r;
  const SoftwareCanvas c = r.render(e);
  const Rgba8 bg = r.settings().background;
  EXPECT_EQ(c.pixel(640, 360), kPureRed);                  // over the blue ground sprite
  EXPECT_EQ(c.pixel(640 + 12, 360), (Rgba8{0, 0, 255, 255}));  // the half-unit quad ends at 9 px
  EXPECT_EQ(c.pixel(640 + 180, 360 - 72), kPureRed);
  EXPECT_EQ(c.pixel(640 + 180 + 16, 360 - 72 - 16), bg);  // turned 45 degrees: its corners point up, down and aside
  EXPECT_EQ(c.pixel(640 + 180 + 20, 360 - 72), kPureRed);
  EXPECT_EQ(c.pixel(640 - 180 + 30, 360 + 72), kPureRed);  // two units wide
  EXPECT_EQ(c.pixel(640 - 180, 360 + 72 + 24), bg);    // one unit high

  // The record is the frame's: the next frame starts without it.
  e.frame();
  EXPECT_EQ(build_draw_list(e, {}).world_count, 1u);
}

}  // namespace
}  // namespace rf::render
