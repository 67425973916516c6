// Screenshots end to end: a small scene drawn and written as PNG, read back and checked by pixel.
#include <gtest/gtest.h>

#include "platform/render/headless_renderer.h"
#include "render_test_util.h"
#include "scene_helpers.h"

namespace rf::render {
namespace {

using test::kPureRed;

using test::near;
using test::Png;

// The same colour that build_scene gives the circle as floats: 128 / 255 has to come back as
// exactly 128.
constexpr Rgba8 kCircle{0, 128, 255, 255};

// Camera size 10 on 1280x720: 36 px per world unit.
void build_scene(Engine& e) {
  test::add_camera(e, 10);
  test::add_sprite(e, "Square", {0, 0, 0}, "square", {1, 0, 0, 1});
  test::add_sprite(e, "Circle", {6, 0, 0}, "circle", {0, 128 / 255.0f, 1, 1});
  TextLabel* label = test::add_control<TextLabel>(e, "Label", {640, 600, 0});
  label->text = "敌人 เริ่ม Score";
  label->font_size = 24;
}

// Counts on a picture that was read back, with tolerance 0, so a single step in one channel
// already counts as ink. The right and bottom edges are exclusive.
int ink(const Png& p, int x0, int y0, int x1, int y1, Rgba8 background) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += !near(p.at(x, y), background, 0);
  return n;
}

TEST(Screenshot, SceneComesOutWhereTheCameraSeesIt) {
  Engine e;
  build_scene(e);
  test::TempFolder dir;
  HeadlessRenderer r;
  const Rgba8 bg = r.settings().background;
  std::string error;
  ASSERT_TRUE(r.screenshot(e, dir.file("shot.png"), error)) << error;
  Png p;
  ASSERT_TRUE(test::read_png(dir.file("shot.png"), p));
  ASSERT_EQ(p.width, 1280);
  ASSERT_EQ(p.height, 720);

  EXPECT_EQ(p.at(640, 360), kPureRed);
  EXPECT_EQ(p.at(640 + 30, 360 - 30), kPureRed);  // a square reaches its corners
  EXPECT_EQ(p.at(640 + 6 * 36, 360), kCircle);
  EXPECT_EQ(p.at(640 + 6 * 36 + 32, 360), kCircle);
  EXPECT_EQ(p.at(640 + 6 * 36 + 30, 360 - 30), bg);  // a circle does not
  for (auto [x, y] : {std::pair{5, 5}, {1274, 714}, {640 + 3 * 36, 360}, {640, 600}, {100, 360}})
    EXPECT_EQ(p.at(x, y), bg) << x << "," << y;

  // The label: centred on (640, 720 - 600), in a 200x40 box.
  const int text_ink = ink(p, 540, 100, 740, 140, bg);
  EXPECT_GT(text_ink, 200);
  EXPECT_EQ(ink(p, 0, 0, 1280, 90, bg), 0);
  // Each part of the line has ink: Chinese at the left, Thai in the middle, Latin at the right.
  EXPECT_GT(ink(p, 540, 100, 600, 140, bg), 20);
  EXPECT_GT(ink(p, 610, 100, 660, 140, bg), 20);
  EXPECT_GT(ink(p, 670, 100, 740, 140, bg), 20);
  EXPECT_TRUE(r.problems().empty()) << r.problems().front();
}

TEST(Screenshot, BadPathsAreClearErrorsAndTouchNothing) {
  Engine e;
  build_scene(e);
  test::TempFolder dir;
  HeadlessRenderer r;
  struct Case {
    std::string file, says;
  };
  // The last two cases differ by a trailing separator: dir.file("") joins an empty name to the
  // folder's path, and both forms must be recognised as a folder.
  const Case cases[] = {
      {"", "no file name"},
      {dir.file("missing/shot.png"), "does not exist"},
      {dir.path().string(), "folder"},
      {dir.file(""), "folder"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(r.screenshot(e, c.file, error)) << c.file;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.file << ": " << error;
  }
  // Also shows that the absent folder "missing" was not created along the way.
  EXPECT_TRUE(dir.names().empty());
}

TEST(Screenshot, ReplacesAnOldFileWholeAndLeavesNoTemporaryFiles) {
  Engine e;
  build_scene(e);
  test::TempFolder dir;
  HeadlessRenderer r;
  std::string error;
  const std::string file = dir.file("shot.png");
  ASSERT_TRUE(r.screenshot(e, file, error)) << error;
  // Changes the scene between the two pictures, so that the centre pixel tells which of them is in
  // the file.
  e.find("Square")->set_active(false);
  ASSERT_TRUE(r.screenshot(e, file, error)) << error;
  Png p;
  ASSERT_TRUE(test::read_png(file, p));
  EXPECT_EQ(p.at(640, 360), r.settings().background);
  // The folder must hold the one picture and nothing else after two writes to the same name.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"shot.png"});
}

TEST(Screenshot, WithoutAMainCameraThePictureIsBackgroundOnly) {
  Engine e;
  test::add_sprite(e, "Square", {0, 0, 0}, "square", {1, 0, 0, 1});
  test::add_sprite(e, "Circle", {6, 0, 0}, "circle");
  test::TempFolder dir;
  HeadlessRenderer r;
  std::string error;
  ASSERT_TRUE(r.screenshot(e, dir.file("none.png"), error)) << error;
  Png p;
  ASSERT_TRUE(test::read_png(dir.file("none.png"), p));
  ASSERT_EQ(p.width, 1280);
  ASSERT_EQ(p.height, 720);
  // Every pixel is compared, so a sprite drawn anywhere without a camera would be found.
  EXPECT_EQ(ink(p, 0, 0, p.width, p.height, r.settings().background), 0);
}

TEST(Screenshot, PictureTakesTheCameraScreenSize) {
  Engine e;
  Camera* c = test::add_camera(e, 10);
  c->screen_width = 320;
  c->screen_height = 200;
  test::add_sprite(e, "Square", {0, 0, 0}, "square", {1, 0, 0, 1});
  test::TempFolder dir;
  HeadlessRenderer r;
  std::string error;
  ASSERT_TRUE(r.screenshot(e, dir.file("small.png"), error)) << error;
  Png p;
  ASSERT_TRUE(test::read_png(dir.file("small.png"), p));
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.height, 200);
  EXPECT_EQ(p.at(160, 100), kPureRed);
}

TEST(Screenshot, FramesDrawNothingUntilAPictureIsAsked) {
  RenderSettings s;
  // A font path that cannot be read makes font loading visible: as long as problems() is empty,
  // nothing has tried to load it.
  s.cjk_font = "/nonexistent/cjk.ttc";
  Engine e;
  build_scene(e);
  e.add_module(std::make_unique<HeadlessRenderer>(s));
  // The engine owns the renderer once the unique_ptr is handed over; this pointer is good only as
  // long as e lives.
  auto* r = e.module<HeadlessRenderer>();
  for (int i = 0; i < 10; ++i) e.frame();
  EXPECT_TRUE(r->problems().empty());  // fonts are not even read
  // Drawing directly is what loads the fonts. The missing one must be recorded once as a problem
  // and also reach the engine's log.
  r->render(e);
  EXPECT_EQ(r->problems().size(), 1u);
  EXPECT_TRUE(e.log().contains("cjk.ttc"));
}

}  // namespace
}  // namespace rf::render
