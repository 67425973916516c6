// Sprite names: pictures from the sprite folder, built-in shapes, and a visible placeholder with
// one problem line for names that are neither or files that are broken.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <fstream>

#include "platform/render/headless_renderer.h"
#include "platform/render/sprite_library.h"
#include "render_test_util.h"
#include "scene_helpers.h"

namespace rf::render {
namespace {

using Kind = SpriteLook::Kind;

// Writes one-colour PNG files into a temporary sprite folder, then checks what their names give,
// first through the library and then in the pixels of a headless render. SetUp makes the folder
// and files anew for each test, and the tests share its settings, whose side limit decides which
// readable files are still turned down. Problems collect in a list, so a test can count how many
// lines a name adds.
void write_picture(const std::string& file, int side, Rgba8 color) {
  std::vector<Rgba8> px(static_cast<size_t>(side) * side, color);
  // ASSERT_TRUE returns from this helper only, so SetUp carries on after a failed write.
  ASSERT_TRUE(stbi_write_png(file.c_str(), side, side, 4, px.data(), side * 4));
}

class SpriteFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // This comes first because neither the PNG writer nor ofstream creates a missing folder.
    std::filesystem::create_directories(content.path() / "sprites");
    write_picture(sprite_file("hero"), 4, {0, 200, 0, 255});
    write_picture(sprite_file("circle"), 4, {0, 0, 200, 255});  // a picture wins over the shape
    write_picture(sprite_file("big"), 16, {200, 200, 0, 255});
    // The PNG signature is intact, so the failure comes from the contents after it. Binary mode
    // keeps its line-ending bytes unchanged.
    std::ofstream(sprite_file("broken"), std::ios::binary) << "\x89PNG\r\n\x1a\nthen nothing useful";
    // The limit lies between the 4 px pictures, which load, and the 16 px one, which must not.
    settings.max_picture_side = 8;
  }
  std::string sprite_file(const std::string& name) const {
    return (content.path() / "sprites" / (name + ".png")).string();
  }

  test::TempFolder content;
  RenderSettings settings;
  ProblemList problems;
};

TEST_F(SpriteFolder, NamesResolveToPicturesShapesOrPlaceholders) {
  SpriteLibrary lib((content.path() / "sprites").string(), settings, problems);
  struct Case {
    std::string name;
    Kind kind;
    Shape shape;
    bool problem;
  };
  // "../sprites/hero" would lead to a real picture, so its placeholder shows that the name itself
  // is refused, not that a file is absent.
  const Case cases[] = {
      {"hero", Kind::picture, Shape::square, false},
      {"circle", Kind::picture, Shape::square, false},
      {"", Kind::shape, Shape::square, false},
      {"square", Kind::shape, Shape::square, false},
      {"triangle", Kind::shape, Shape::triangle, false},
      {"ring", Kind::shape, Shape::ring, false},
      {"nosuch", Kind::placeholder, Shape::square, true},
      {"broken", Kind::placeholder, Shape::square, true},
      {"big", Kind::placeholder, Shape::square, true},
      {"../sprites/hero", Kind::placeholder, Shape::square, true},
      {"/etc/passwd", Kind::placeholder, Shape::square, true},
  };
  for (const Case& c : cases) {
    // The list grows from case to case, so only the difference belongs to this name.
    const size_t before = problems.all().size();
    for (int round = 0; round < 2; ++round) {  // the second look comes from the cache, silently
      const SpriteLook look = lib.look(c.name);
      EXPECT_EQ(look.kind, c.kind) << c.name;
      if (c.kind == Kind::shape) {
        EXPECT_EQ(look.shape, c.shape) << c.name;
      } else {
        ASSERT_NE(look.picture, nullptr) << c.name;
      }
    }
    EXPECT_EQ(problems.all().size() - before, c.problem ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(lib.look("hero").picture->at(0, 0), (Rgba8{0, 200, 0, 255}));
  // The last message belongs to the last row of the table, so this check depends on the order of
  // the cases.
  EXPECT_NE(problems.all().back().find("valid"), std::string::npos);
}

TEST_F(SpriteFolder, ScreenshotsDrawPicturesAndLogOneLinePerMissingSprite) {
  Engine e(EngineConfig{content.path().string()});
  test::add_camera(e);
  test::add_sprite(e, "Hero", {-5, 0, 0}, "hero");
  test::add_sprite(e, "Missing", {5, 0, 0}, "nosuch", {1, 0, 0, 1});
  HeadlessRenderer r(settings);
  for (int i = 0; i < 2; ++i) {
    const SoftwareCanvas c = r.render(e);
    // Five units left of the centre is 180 px, or 36 px per unit, from the middle at (640, 360).
    EXPECT_EQ(c.pixel(640 - 180, 360), (Rgba8{0, 200, 0, 255}));
    // The placeholder's magenta and black checks, never the requested red.
    bool magenta = false, black = false;
    // Scans a 60x60 px area round the sprite, so the test does not depend on where each check
    // falls.
    for (int y = 330; y < 390; ++y)
      for (int x = 640 + 150; x < 640 + 210; ++x) {
        magenta |= c.pixel(x, y) == Rgba8{255, 0, 255, 255};
        black |= c.pixel(x, y) == Rgba8{0, 0, 0, 255};
      }
    EXPECT_TRUE(magenta && black);
  }
  int lines = 0;
  // Each comparison adds 0 or 1, which counts the matching lines over both renders.
  for (const std::string& l : e.log().recent()) lines += l.find("nosuch") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(r.problems().size(), 1u);
}

}  // namespace
}  // namespace rf::render
