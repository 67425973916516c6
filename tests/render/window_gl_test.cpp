// The window's GL back end draws what the software rasteriser draws: one scene with every kind of
// command (pictures, shapes, boxes, Chinese and Thai text, a render texture seen through an image,
// instanced quads) drawn both ways and compared block by block. Needs a GL context: SDL's
// offscreen driver (EGL) or a display; skipped when neither gives one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/engine/graphics.h"
#include "platform/engine/outline_system.h"
#include "platform/render/headless_renderer.h"
#include "platform/render/png_file.h"
#include "platform/render/scene_draw_list.h"
#include "platform/window/gl_renderer.h"
#include "platform/window/window.h"
#include "scene_helpers.h"

#if defined(__SANITIZE_ADDRESS__)
// Mesa keeps allocations past exit and unloads its driver first, so leak reports cannot even name them;
// this program checks GL drawing, and address errors stay on.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

namespace rf::window {
namespace {

using render::test::add_camera;
using render::test::add_control;
using render::test::add_sprite;

class GlBackEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_available()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowSettings ws;
    ws.hidden = true;
    ws.vsync = false;
    std::string error;
    if (!window_.open(ws, error)) GTEST_SKIP() << "no GL context here: " << error;
    settings_.sprite_folder = std::string(RINGFIRE_SOURCE_CONTENT) + "/sprites";
    gl_ = std::make_unique<GlRenderer>(settings_, settings_.sprite_folder);
    ASSERT_TRUE(gl_->init(error)) << error;
    scale_.window_w = window_.drawable_width();
    scale_.window_h = window_.drawable_height();
  }

  void build_scene() {
    add_camera(e_, 10);
    add_sprite(e_, "red", {-6, 3, 0}, "square", {0.9f, 0.2f, 0.2f, 1}, {3, 2});
    add_sprite(e_, "green", {-2, 3, 0}, "circle", {0.2f, 0.8f, 0.3f, 1}, {3, 3});
    add_sprite(e_, "tri", {2, 3, 0}, "triangle", {0.9f, 0.8f, 0.2f, 1}, {3, 3});
    add_sprite(e_, "ring", {6, 3, 0}, "ring", {0.3f, 0.5f, 0.9f, 1}, {3, 3});
    Sprite* turned = add_sprite(e_, "box", {-6, -2, 0}, "box", {1, 1, 1, 1}, {3, 3});
    turned->transform().set_rotation(Quat::from_z_degrees(30));
    add_sprite(e_, "faded", {-2, -2, 0}, "square", {1, 1, 1, 0.5f}, {3, 3});
    auto* label = add_control<TextLabel>(e_, "label", {640, 120, 0});
    label->text = "Score 12 你好 เริ่ม";
    label->font_size = 30;
    auto* panel = add_control<Panel>(e_, "panel", {1100, 600, 0});
    Sprite* bg = panel->object().add<Sprite>();
    bg->color = {0.1f, 0.1f, 0.2f, 0.8f};
    bg->size = {200, 100};
    // A second camera draws into a texture that an image shows.
    texture_ = e_.graphics().create_render_texture(128, 96, 0);
    SceneObject* cam = e_.create_object("texture camera");
    cam->transform().set_position({-6, 3, 0});
    Camera* tc = cam->add<Camera>();
    tc->size = 3;
    tc->target_texture = texture_;
    tc->background = Color{0.05f, 0.3f, 0.1f, 1};
    auto* image = add_control<Image>(e_, "minimap", {1100, 300, 0});
    image->texture = texture_;
    Sprite* image_size = image->object().add<Sprite>();
    image_size->size = {256, 192};
    // Instanced quads across two calls.
    std::vector<Mat4> m;
    for (int i = 0; i < 40; ++i)
      m.push_back(Mat4::trs({-9.0f + 0.45f * i, -7, 0}, Quat::from_z_degrees(i * 9.0f), {0.4f, 0.8f, 1}));
    ASSERT_TRUE(e_.graphics().draw_mesh_instanced("quad", 0, {"circle", {1, 0.5f, 0.1f, 1}}, m.data(), 20));
    ASSERT_TRUE(e_.graphics().draw_mesh_instanced("quad", 0, {"square", {0.6f, 0.3f, 0.9f, 1}}, m.data() + 20, 20));
  }

  // The largest difference of block means (per channel, 0..255) between the two pictures.
  static double worst_block(const render::Picture& a, const render::SoftwareCanvas& b, int block, int& wx, int& wy) {
    double worst = 0;
    for (int y = 0; y + block <= a.height; y += block)
      for (int x = 0; x + block <= a.width; x += block) {
        double d[3] = {0, 0, 0};
        for (int j = y; j < y + block; ++j)
          for (int i = x; i < x + block; ++i) {
            const render::Rgba8 p = a.at(i, j), q = b.pixel(i, j);
            d[0] += p.r - q.r;
            d[1] += p.g - q.g;
            d[2] += p.b - q.b;
          }
        for (double v : d)
          if (std::abs(v) / (block * block) > worst) worst = std::abs(v) / (block * block), wx = x, wy = y;
      }
    return worst;
  }

  Engine e_;
  Window window_;
  render::RenderSettings settings_;
  std::unique_ptr<GlRenderer> gl_;
  UiScale scale_;
  RenderTexturePtr texture_;
};

TEST_F(GlBackEnd, DrawsTheSamePictureAsTheSoftwareRasteriser) {
  build_scene();
  ASSERT_EQ(scale_.window_w, 1280);
  const render::DrawList list = render::build_draw_list(e_, settings_);
  ASSERT_EQ(list.texture_passes.size(), 1u);
  gl_->draw(list, scale_);
  const render::Picture gl = gl_->read_pixels(1280, 720);
  render::HeadlessRenderer software(settings_);
  const render::SoftwareCanvas sw = software.render(e_);
  int x = 0, y = 0;
  const double worst = worst_block(gl, sw, 8, x, y);
  EXPECT_LT(worst, 16.0) << "at " << x << ", " << y;  // edges of turned shapes differ a little
  if (const char* dump = std::getenv("RF_GL_TEST_DUMP")) {
    std::string error;
    render::SoftwareCanvas c(gl.width, gl.height);
    for (int j = 0; j < gl.height; ++j)
      for (int i = 0; i < gl.width; ++i) c.blend(i, j, gl.at(i, j), 1);
    EXPECT_TRUE(render::write_png_file(std::string(dump) + "/gl.png", c, error)) << error;
    EXPECT_TRUE(render::write_png_file(std::string(dump) + "/sw.png", sw, error)) << error;
    std::printf("worst block %.2f at %d, %d\n", worst, x, y);
  }
  // A call per run of quads of one kind and the two instanced calls: far fewer calls than quads.
  EXPECT_GE(gl_->last_frame().quads, 60);
  EXPECT_LT(gl_->last_frame().draw_calls, gl_->last_frame().quads / 2);
  EXPECT_GE(gl_->last_frame().draw_calls, 3);
  // The image shows the texture camera's green background and the red box it looks at.
  const render::Rgba8 inside = gl.at(1100 - 120, 720 - 300 - 90);
  EXPECT_GT(inside.g, inside.r);
  const render::Rgba8 centre = gl.at(1100, 720 - 300);
  EXPECT_GT(centre.r, 150);
}

TEST_F(GlBackEnd, AFightersNameIsUnderTheScreensPanels) {
  render::test::add_label_under_panel_scene(e_, {0.2f, 0.4f, 0.6f, 1});
  gl_->draw(render::build_draw_list(e_, settings_), scale_);
  const render::Picture gl = gl_->read_pixels(1280, 720);
  int white = 0;
  for (int y = 270; y < 350; ++y)
    for (int x = 460; x < 820; ++x) {
      const render::Rgba8 p = gl.at(x, y);
      white += p.r > 200 && p.g > 200 && p.b > 200;
    }
  EXPECT_EQ(white, 0);
  EXPECT_NEAR(gl.at(640, 300).b, 153, 3);
}

TEST_F(GlBackEnd, AReleasedRenderTextureIsMadeAgainAndDrawnInto) {
  build_scene();
  gl_->draw(render::build_draw_list(e_, settings_), scale_);
  texture_->release();
  const render::DrawList again = render::build_draw_list(e_, settings_);
  gl_->draw(again, scale_);
  const render::Picture gl = gl_->read_pixels(1280, 720);
  EXPECT_GT(gl.at(1100, 720 - 300).r, 150);
  EXPECT_GT(gl.at(1100 - 120, 720 - 300 - 90).g, 60);
}

TEST_F(GlBackEnd, TheUiScalesWithTheWindowAndKeepsItsPlace) {
  build_scene();
  const render::DrawList list = render::build_draw_list(e_, settings_);
  UiScale half = scale_;  // the reference drawn into the bottom-left 640×360 of the window at 0.5
  half.window_w = 640;
  half.window_h = 360;
  gl_->draw(list, half);
  const render::Picture gl = gl_->read_pixels(640, 360);
  // The panel at (1100, 600) of the reference lands at (550, 300) of a window half the size.
  const render::Rgba8 panel = gl.at(550, 360 - 300);
  EXPECT_NEAR(panel.b, 0.8 * 51 + 0.2 * settings_.background.b, 12);
}

// The outline effect drawn by the GL back end matches the software one: round the object of its
// layer, in its colour, and nowhere near the object of another layer.
TEST_F(GlBackEnd, DrawsTheOutlineTheSoftwareRasteriserDraws) {
  std::string error;
  auto layers = Layers::from_names({"Default", "PlayerMe", "Player"}, error);
  ASSERT_TRUE(layers) << error;
  e_.set_layers(*layers);
  Camera* camera = add_camera(e_, 10);
  auto* effect = camera->object().add<OutlineSystem>();
  effect->layer = 1u << e_.layer("PlayerMe");
  effect->color = {0, 1, 0, 1};
  effect->width = 6;
  effect->strength = 3;
  Sprite* mine = add_sprite(e_, "mine", {-4, 1, 0}, "player", {1, 1, 1, 1}, {4, 4});
  mine->object().set_layer(e_.layer("PlayerMe"));
  Sprite* other = add_sprite(e_, "other", {4, -1, 0}, "circle", {0.9f, 0.2f, 0.2f, 1}, {3, 3});
  other->object().set_layer(e_.layer("Player"));
  e_.frame();
  const render::DrawList list = render::build_draw_list(e_, settings_);
  ASSERT_EQ(list.outlines.size(), 1u);
  gl_->draw(list, scale_);
  const render::Picture gl = gl_->read_pixels(1280, 720);
  render::HeadlessRenderer software(settings_);
  const render::SoftwareCanvas sw = software.render(e_);
  int x = 0, y = 0;
  EXPECT_LT(worst_block(gl, sw, 8, x, y), 16.0) << "at " << x << ", " << y;
  // Green round the avatar's picture (centre 496, 324; 144 pixels a side), none round the other (784, 396).
  auto green = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int j = y0; j < y1; ++j)
      for (int i = x0; i < x1; ++i) n += gl.at(i, j).g > 150 && gl.at(i, j).r < 80 ? 1 : 0;
    return n;
  };
  EXPECT_GT(green(410, 240, 590, 410), 300);
  EXPECT_EQ(green(700, 310, 870, 480), 0);
}

}  // namespace
}  // namespace rf::window
