// The outline effect (OutlineSystem on the main camera): which objects get an outline, that the
// outline lies round them and not over them, and that nothing is drawn (or even prepared) when
// nothing of the effect's layers is seen.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/engine/outline_system.h"
#include "platform/render/headless_renderer.h"
#include "platform/render/scene_draw_list.h"
#include "render_test_util.h"
#include "scene_helpers.h"

namespace rf::render {
namespace {

using test::add_camera;
using test::add_sprite;

constexpr Rgba8 kFillRed{230, 40, 40, 255};

// A camera with the effect (green, 6 pixels) over the layers "PlayerMe" and "HeroMe", or without it.
struct OutlineScene {
  explicit OutlineScene(bool with_effect = true) {
    std::string error;
    auto layers = Layers::from_names({"Default", "PlayerMe", "Player", "HeroMe", "Hero"}, error);
    EXPECT_TRUE(layers) << error;
    if (layers) e.set_layers(*layers);
    settings.sprite_folder = std::string(RINGFIRE_SOURCE_CONTENT) + "/sprites";
    camera = add_camera(e, 10);  // 36 pixels a unit at 1280×720
    if (!with_effect) return;
    effect = camera->object().add<OutlineSystem>();
    effect->layer = (1u << e.layer("PlayerMe")) | (1u << e.layer("HeroMe"));
    effect->color = {0, 1, 0, 1};
    effect->width = 6;
    effect->strength = 3;
    effect->downsample = 2;
  }

  // A red 2×2 square at `at`, on `layer`, below a bare holder on `parent_layer` when one is named.
  SceneObject* square(Vec3 at, const std::string& layer, const std::string& parent_layer = "") {
    Transform* parent = nullptr;
    if (!parent_layer.empty()) {
      SceneObject* holder = e.create_object("holder");
      holder->set_layer(e.layer(parent_layer));
      holder->transform().set_position(at);
      parent = &holder->transform();
    }
    Sprite* s = add_sprite(e, "square", at, "square", {230 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1}, {2, 2}, parent);
    s->object().set_layer(e.layer(layer));
    return &s->object();
  }

  SoftwareCanvas picture() {
    e.frame();  // the effect makes its texture when it starts
    return HeadlessRenderer(settings).render(e);
  }

  Engine e;
  RenderSettings settings;
  Camera* camera = nullptr;
  OutlineSystem* effect = nullptr;
};

bool outlined(Rgba8 p, Rgba8 background) { return p.g > background.g + 80 && p.g > p.r; }

TEST(Outline, RingsTheObjectsOfItsLayersOnlyAndLeavesThemUncovered) {
  OutlineScene scene;
  struct Case {
    const char* what;
    Vec3 at;
    const char* layer;
    const char* parent_layer;
    bool outlined;
  };
  const std::vector<Case> cases = {
      {"on a chosen layer", {-6, 4, 0}, "PlayerMe", "", true},
      {"on the other chosen layer", {0, 4, 0}, "HeroMe", "", true},
      {"a Default child of a chosen object", {6, 4, 0}, "Default", "HeroMe", true},
      {"on another layer", {-6, -4, 0}, "Player", "", false},
      {"with a layer of its own under a chosen object", {0, -4, 0}, "Hero", "PlayerMe", false},
      {"Default, under nothing chosen", {6, -4, 0}, "Default", "", false},
  };
  for (const Case& c : cases) scene.square(c.at, c.layer, c.parent_layer);
  const SoftwareCanvas canvas = scene.picture();
  const Rgba8 bg = scene.settings.background;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int cx = 640 + static_cast<int>(c.at.x * 36), cy = 360 - static_cast<int>(c.at.y * 36);
    // Two pixels beyond each edge of the square (36 pixels from its centre).
    const std::vector<std::pair<int, int>> beside = {{cx - 38, cy}, {cx + 37, cy}, {cx, cy - 38}, {cx, cy + 37}};
    for (auto [x, y] : beside) {
      if (c.outlined)
        EXPECT_TRUE(outlined(canvas.pixel(x, y), bg)) << x << ", " << y << " " << canvas.pixel(x, y);
      else
        EXPECT_EQ(canvas.pixel(x, y), bg) << x << ", " << y;
    }
    // The object itself is never covered, and the outline fades out within its width.
    EXPECT_EQ(canvas.pixel(cx, cy), kFillRed);
    EXPECT_EQ(canvas.pixel(cx - 30, cy + 30), kFillRed);
    EXPECT_EQ(canvas.pixel(cx - 50, cy), bg);
  }
}

TEST(Outline, NothingToOutlineDrawsAndPreparesNothing) {
  struct Case {
    const char* what;
    void (*change)(OutlineScene& scene, SceneObject& mine);
  };
  const std::vector<Case> cases = {
      {"no object on its layers", [](OutlineScene& s, SceneObject& mine) { mine.set_layer(s.e.layer("Player")); }},
      {"the object on its layer inactive", [](OutlineScene&, SceneObject& mine) { mine.set_active(false); }},
      {"the object on its layer out of sight",
       [](OutlineScene&, SceneObject& mine) { mine.transform().set_position({60, 0, 0}); }},
      {"no layers chosen", [](OutlineScene& s, SceneObject&) { s.effect->layer = 0; }},
      {"the effect disabled", [](OutlineScene& s, SceneObject&) { s.effect->set_enabled(false); }},
      {"no width", [](OutlineScene& s, SceneObject&) { s.effect->width = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutlineScene scene;
    scene.square({-6, -4, 0}, "Player");
    SceneObject* mine = scene.square({2, 1, 0}, "PlayerMe");
    c.change(scene, *mine);
    const SoftwareCanvas canvas = scene.picture();
    const DrawList list = build_draw_list(scene.e, scene.settings);
    EXPECT_TRUE(list.outlines.empty());
    EXPECT_TRUE(list.texture_passes.empty());
    // The same picture as with the effect switched off.
    scene.effect->set_enabled(false);
    EXPECT_TRUE(canvas.pixels() == HeadlessRenderer(scene.settings).render(scene.e).pixels());
  }
}

TEST(Outline, FollowsTheCameraPictureSizeAndStaysOnItsObject) {
  OutlineScene scene;
  scene.camera->screen_width = 901;  // odd sides: the texture's last pixel reaches past the picture
  scene.camera->screen_height = 701;
  scene.square({-8, 6, 0}, "PlayerMe");
  const SoftwareCanvas canvas = scene.picture();
  ASSERT_TRUE(scene.effect->texture());
  EXPECT_EQ(scene.effect->texture()->width(), 451);
  EXPECT_EQ(scene.effect->texture()->height(), 351);
  const float ppu = 701 / 20.0f;
  const int cx = static_cast<int>(450.5f - 8 * ppu), cy = static_cast<int>(350.5f - 6 * ppu);
  const int edge = static_cast<int>(ppu);  // the square's half side
  // The same strength of outline on opposite sides: the texture lies where the picture does.
  const Rgba8 left = canvas.pixel(cx - edge - 3, cy), right = canvas.pixel(cx + edge + 2, cy);
  const Rgba8 top = canvas.pixel(cx, cy - edge - 3), bottom = canvas.pixel(cx, cy + edge + 2);
  for (Rgba8 p : {left, right, top, bottom}) EXPECT_TRUE(outlined(p, scene.settings.background)) << p;
  EXPECT_NEAR(left.g, right.g, 40);
  EXPECT_NEAR(top.g, bottom.g, 40);
  // A new picture size makes a new texture.
  const uint64_t first = scene.effect->texture()->id();
  scene.camera->screen_width = 1280;
  scene.camera->screen_height = 720;
  scene.e.frame();
  EXPECT_NE(scene.effect->texture()->id(), first);
  EXPECT_EQ(scene.effect->texture()->width(), 640);
}

// The effect as content gives it, and the clear error a bad value gets.
TEST(Outline, ItsFieldsComeFromContentAndBadValuesAreRefused) {
  OutlineScene scene(false);
  Engine& e = scene.e;
  e.content().put_template("Cam", nlohmann::json::parse(R"({"name": "Cam", "components": [{"type": "Camera"},
    {"type": "OutlineSystem", "layer": ["PlayerMe", "HeroMe"], "color": [0.5, 1, 1, 0.9], "width": 7,
     "strength": 2.5, "downsample": 3}]})"));
  SceneObject* cam = e.spawn("Cam");
  ASSERT_NE(cam, nullptr);
  const OutlineSystem* o = cam->get<OutlineSystem>();
  EXPECT_EQ(o->layer, (1u << e.layer("PlayerMe")) | (1u << e.layer("HeroMe")));
  EXPECT_FLOAT_EQ(o->color.a, 0.9f);
  EXPECT_FLOAT_EQ(o->width, 7);
  EXPECT_EQ(o->downsample, 3);
  struct Case {
    const char* field;
    const char* value;
  };
  for (const Case& c : {Case{"layer", R"(["Nowhere"])"}, Case{"width", "-1"}, Case{"width", "33"},
                        Case{"strength", "0"}, Case{"downsample", "0"}, Case{"downsample", "9"}, Case{"color", "[1]"}}) {
    nlohmann::json t = nlohmann::json::parse(R"({"name": "Bad", "components": [{"type": "OutlineSystem"}]})");
    t["components"][0][c.field] = nlohmann::json::parse(c.value);
    e.content().put_template("Bad", t);
    e.log().clear();
    EXPECT_EQ(e.spawn("Bad"), nullptr) << c.field << " " << c.value;
    ASSERT_FALSE(e.log().recent().empty());
    EXPECT_NE(e.log().recent().back().find(std::string("'") + c.field + "'"), std::string::npos) << e.log().recent().back();
  }
}

}  // namespace
}  // namespace rf::render
