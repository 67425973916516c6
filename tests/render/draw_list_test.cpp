// The draw list built from a scene: where world sprites land, their order, what is left out,
// and the screen-space rule of the UI layer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/render/headless_renderer.h"
#include "platform/engine/ui_anchor.h"
#include "platform/render/scene_draw_list.h"
#include "platform/render/ui_layer.h"
#include "render_test_util.h"
#include "scene_helpers.h"

namespace rf::render {
namespace {

using test::add_camera;
using test::add_control;
using test::add_sprite;

// Fails loudly on a wrong list: at() throws when the index is past the end, and std::get throws
// when the command there is not a sprite.
const SpriteCommand& sprite_at(const DrawList& l, size_t i) { return std::get<SpriteCommand>(l.commands.at(i)); }

// Compares with a tolerance because rotation and scaling are done in floats; the cosine of 90
// degrees, for one, does not come out as exactly 0.
void expect_quad(const Quad& q, Quad want, const std::string& what) {
  constexpr float e = 1e-3f;
  EXPECT_NEAR(q.centre.x, want.centre.x, e) << what;
  EXPECT_NEAR(q.centre.y, want.centre.y, e) << what;
  EXPECT_NEAR(q.axis_x.x, want.axis_x.x, e) << what;
  EXPECT_NEAR(q.axis_x.y, want.axis_x.y, e) << what;
  EXPECT_NEAR(q.axis_y.x, want.axis_y.x, e) << what;
  EXPECT_NEAR(q.axis_y.y, want.axis_y.y, e) << what;
  EXPECT_NEAR(q.half_w, want.half_w, e) << what;
  EXPECT_NEAR(q.half_h, want.half_h, e) << what;
}

// The inputs are in world units with y up, the expected quad in pixels with y down. That is why an
// unrotated sprite has the axis_y {0, -1}.
struct PlacementCase {
  const char* what;
  Vec3 camera;
  Vec3 position;
  float degrees;
  Vec3 scale;
  Vec3 parent_scale;
  Quad expected;  // camera size 10 on 1280x720: 36 px per unit; sprites 2x2 units
};

TEST(DrawList, WorldSpritesFollowPositionRotationAndLossyScale) {
  // The scale is 720 / (2 * 10) = 36 px per unit, and the screen centre is (640, 360). Position
  // (5, -2) gives 640 + 180 = 820 and 360 + 72 = 432. A quarter turn points the sprite's x axis up
  // the screen and its y axis to the left. Mirroring flips axis_x and keeps the half sizes
  // positive. Parent scale multiplies the size, so 36 becomes 108 and 72.
  const PlacementCase cases[] = {
      {"origin", {}, {0, 0, 0}, 0, {1, 1, 1}, {1, 1, 1}, {{640, 360}, {1, 0}, {0, -1}, 36, 36}},
      {"offset, y up", {}, {5, -2, 0}, 0, {1, 1, 1}, {1, 1, 1}, {{820, 432}, {1, 0}, {0, -1}, 36, 36}},
      {"camera moved", {10, 5, 0}, {10, 5, 0}, 0, {1, 1, 1}, {1, 1, 1}, {{640, 360}, {1, 0}, {0, -1}, 36, 36}},
      {"quarter turn", {}, {0, 0, 0}, 90, {1, 1, 1}, {1, 1, 1}, {{640, 360}, {0, -1}, {-1, 0}, 36, 36}},
      {"stretched", {}, {0, 0, 0}, 0, {2, 0.5f, 1}, {1, 1, 1}, {{640, 360}, {1, 0}, {0, -1}, 72, 18}},
      {"parent scale", {}, {1, 0, 0}, 0, {1, 1, 1}, {3, 2, 1}, {{676, 360}, {1, 0}, {0, -1}, 108, 72}},
      {"mirrored", {}, {0, 0, 0}, 0, {-1, 1, 1}, {1, 1, 1}, {{640, 360}, {-1, 0}, {0, -1}, 36, 36}},
  };
  for (const PlacementCase& c : cases) {
    Engine e;
    add_camera(e, 10, c.camera);
    SceneObject* parent = e.create_object("Parent");
    parent->transform().set_local_scale(c.parent_scale);
    Sprite* s = add_sprite(e, "S", c.position, "square", {}, {2, 2}, &parent->transform());
    // This is a world position, not one relative to the parent: under a parent scaled by 3, x = 1
    // still lands at 640 + 36 = 676.
    s->transform().set_position(c.position);
    s->transform().set_local_rotation(Quat::from_z_degrees(c.degrees));
    s->transform().set_local_scale(c.scale);
    const DrawList l = build_draw_list(e, {});
    ASSERT_EQ(l.world_count, 1u) << c.what;
    expect_quad(sprite_at(l, 0).quad, c.expected, c.what);
  }
}

TEST(DrawList, WorldOrderIsSpriteOrderThenCreation) {
  Engine e;
  add_camera(e);
  // s1 and s3 share order 0, so only their creation order separates them. The sorted list is s4
  // (-1), s1 and s3 (0), s2 (1), s0 (2).
  const int orders[] = {2, 0, 1, 0, -1};
  for (int i = 0; i < 5; ++i) add_sprite(e, "S", {}, "s" + std::to_string(i))->order = orders[i];
  const DrawList l = build_draw_list(e, {});
  ASSERT_EQ(l.world_count, 5u);
  std::vector<std::string> got;
  for (size_t i = 0; i < 5; ++i) got.push_back(sprite_at(l, i).sprite);
  EXPECT_EQ(got, (std::vector<std::string>{"s4", "s1", "s3", "s2", "s0"}));
}

TEST(DrawList, LeavesOutInactiveDisabledAndUiSprites) {
  Engine e;
  add_camera(e);
  add_sprite(e, "Shown", {}, "shown");
  add_sprite(e, "Off", {}, "off")->object().set_active(false);
  add_sprite(e, "Disabled", {}, "disabled")->set_enabled(false);
  SceneObject* hidden_parent = e.create_object("HiddenParent");
  add_sprite(e, "Child", {}, "child", {}, {2, 2}, &hidden_parent->transform());
  // The child stays active itself and is left out because of its parent, so the test covers the
  // state of the whole hierarchy and not just the object's own flag.
  hidden_parent->set_active(false);
  Sprite* on_button = add_sprite(e, "Button", {}, "button_back");
  // Having a Button on the same object is what moves this sprite out of the world part of the
  // list.
  on_button->object().add<Button>();
  const DrawList l = build_draw_list(e, {});
  ASSERT_EQ(l.world_count, 1u);
  EXPECT_EQ(sprite_at(l, 0).sprite, "shown");
  // The button's sprite is drawn, but in the UI layer.
  ASSERT_GT(l.commands.size(), 1u);
  // World commands fill the first world_count places and the UI follows, so with one world sprite
  // the UI starts at index 1.
  EXPECT_EQ(sprite_at(l, 1).sprite, "button_back");
}

TEST(DrawList, CameraDecidesSizeAndWhetherTheWorldIsSeen) {
  {
    // Without a camera the list still gets a size, the default 1280x720, but the world has no view
    // and contributes nothing.
    Engine e;
    add_sprite(e, "S", {});
    const DrawList l = build_draw_list(e, {});
    EXPECT_EQ(l.width, 1280);
    EXPECT_EQ(l.height, 720);
    EXPECT_EQ(l.world_count, 0u);
  }
  {
    Engine e;
    Camera* c = add_camera(e);
    c->screen_width = 320;
    c->screen_height = 200;
    add_sprite(e, "S", {});
    const DrawList l = build_draw_list(e, {});
    EXPECT_EQ(l.width, 320);
    EXPECT_EQ(l.height, 200);
    ASSERT_EQ(l.world_count, 1u);
    EXPECT_NEAR(sprite_at(l, 0).quad.centre.x, 160, 1e-3);
    // 200 px over 2 * 10 units is 10 px per unit, and half of a 2-unit sprite is 1 unit.
    EXPECT_NEAR(sprite_at(l, 0).quad.half_h, 10, 1e-3);  // 200 px for 20 units
  }
  // The camera's world size and its screen size are judged separately. A size of 0, -3 or NaN
  // hides the world but keeps the screen size given, such as 640x480. A side of 0 or NaN falls
  // back to the default, and a huge one is cut to max_side.
  struct Bad {
    float size, width, height;
    int want_w, want_h;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Bad b :
       {Bad{0, 1280, 720, 1280, 720}, Bad{-3, 1280, 720, 1280, 720}, Bad{nan, 640, 480, 640, 480},
        Bad{10, 0, nan, 1280, 720}, Bad{10, 1e9f, 1e9f, RenderSettings{}.max_side, RenderSettings{}.max_side}}) {
    Engine e;
    Camera* c = add_camera(e, b.size);
    c->screen_width = b.width;
    c->screen_height = b.height;
    add_sprite(e, "S", {});
    const DrawList l = build_draw_list(e, {});
    EXPECT_EQ(l.width, b.want_w) << b.size << " " << b.width;
    EXPECT_EQ(l.height, b.want_h) << b.size << " " << b.height;
    // The last two rows have bad screen sizes but a good camera size, so their sprite is still
    // drawn.
    EXPECT_EQ(l.world_count, std::isfinite(b.size) && b.size > 0 ? 1u : 0u) << b.size;
  }
}

// The commands are expected in this order: the world sprite, "Score", the backing sprite, its
// label, the button's box, "Play", the bar. The panel adds no command of its own, and the inactive
// text is left out, which makes seven.
TEST(DrawList, UiControlsSitInScreenPixelsFromTheBottomLeft) {
  Engine e;
  add_camera(e);
  add_sprite(e, "World", {});
  TextLabel* label = add_control<TextLabel>(e, "Label", {100, 50, 0});
  label->text = "Score";
  TextLabel* sized = add_control<TextLabel>(e, "Sized", {640, 700, 0});
  Sprite* back = sized->object().add<Sprite>();
  // On a UI object these are pixels, not world units: the half width is 150, and the label's box
  // takes the full 300 in place of its default width.
  back->size = {300, 80};
  back->color = {0, 0, 0, 0.5f};
  Panel* panel = add_control<Panel>(e, "Panel", {640, 360, 0});
  // Offsets add up through the parents, still counted upwards: 360 - 100 = 260 from the bottom,
  // which is 720 - 260 = 460 from the top. The bar at +100 ends at 460 from the bottom.
  Button* button = add_control<Button>(e, "Btn", {0, -100, 0}, &panel->transform());
  add_control<TextLabel>(e, "Text", {0, 0, 0}, &button->transform())->text = "Play";
  Image* bar = add_control<Image>(e, "Bar", {0, 100, 0}, &panel->transform());
  bar->sprite = "hp";
  bar->fill_amount = 0.25f;
  add_control<TextLabel>(e, "HiddenText", {0, 0, 0}, &panel->transform())->object().set_active(false);
  const DrawList l = build_draw_list(e, {});

  ASSERT_EQ(l.world_count, 1u);
  ASSERT_EQ(l.commands.size(), 7u);
  const auto& t = std::get<TextCommand>(l.commands[1]);
  EXPECT_EQ(t.text, "Score");
  EXPECT_FLOAT_EQ((t.box.x0 + t.box.x1) / 2, 100);
  EXPECT_FLOAT_EQ((t.box.y0 + t.box.y1) / 2, 720 - 50);
  EXPECT_FLOAT_EQ(t.box.width(), UiStyle{}.label_w);

  // A Sprite on a UI object gives the size in pixels and is drawn behind the text.
  const auto& bg = std::get<SpriteCommand>(l.commands[2]);
  EXPECT_FLOAT_EQ(bg.quad.half_w, 150);
  EXPECT_FLOAT_EQ(bg.quad.centre.y, 20);
  // Half opacity is 127.5 of 255 and has to round up to 128.
  EXPECT_EQ(bg.tint.a, 128);
  EXPECT_FLOAT_EQ(std::get<TextCommand>(l.commands[3]).box.width(), 300);

  // Children sit relative to their parents and draw over them.
  const auto& frame = std::get<BoxCommand>(l.commands[4]);
  EXPECT_FLOAT_EQ((frame.box.y0 + frame.box.y1) / 2, 720 - 260);
  EXPECT_FLOAT_EQ(frame.box.width(), UiStyle{}.button_w);
  EXPECT_EQ(std::get<TextCommand>(l.commands[5]).text, "Play");
  const auto& image = std::get<SpriteCommand>(l.commands[6]);
  EXPECT_EQ(image.sprite, "hp");
  EXPECT_FLOAT_EQ(image.fill, 0.25f);
  EXPECT_FLOAT_EQ(image.quad.centre.y, 720 - 460);
}

TEST(DrawList, ALabelUnderAWorldObjectFollowsItThroughTheCamera) {
  // The same scene runs twice, because the camera matters only to the label in the world; the
  // screen label must appear both times.
  for (bool camera : {true, false}) {
    SCOPED_TRACE(camera ? "camera" : "no camera");
    Engine e;
    if (camera) add_camera(e, 10);  // 36 px per unit on 1280x720
    Sprite* bot = add_sprite(e, "Bot", {5, -2, 0});
    SceneObject* canvas = e.create_object("Canvas", &bot->transform());
    // The offset is in world units here: -2 + 2.6 = 0.6 above the origin, so the text is centred
    // 0.6 * 36 = 21.6 px above the middle of the screen, at x = 640 + 5 * 36 = 820.
    canvas->transform().set_local_position({0, 2.6f, 0});
    add_control<TextLabel>(e, "Name", {}, &canvas->transform())->text = "敌人123";
    add_control<TextLabel>(e, "Score", {100, 50, 0})->text = "9";  // a screen control beside it
    const DrawList l = build_draw_list(e, {});
    // The bot's own sprite is in the list as well when there is a camera, so the texts are picked
    // out by type instead of by a fixed index.
    std::vector<TextCommand> texts;
    for (const auto& c : l.commands)
      if (const auto* t = std::get_if<TextCommand>(&c)) texts.push_back(*t);
    if (!camera) {
      ASSERT_EQ(texts.size(), 1u) << "a control in the world is not seen without a camera";
      EXPECT_EQ(texts[0].text, "9");
      continue;
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "敌人123");
    EXPECT_NEAR((texts[0].box.x0 + texts[0].box.x1) / 2, 640 + 5 * 36, 1e-3);
    EXPECT_NEAR((texts[0].box.y0 + texts[0].box.y1) / 2, 360 - 0.6f * 36, 1e-3);
    EXPECT_FLOAT_EQ((texts[1].box.y0 + texts[1].box.y1) / 2, 720 - 50);
  }
}

TEST(DrawList, WorldLabelsAreUnderEveryScreenPanelWhateverWasMadeFirst) {
  Engine e;
  const Color panel{0.2f, 0.4f, 0.6f, 1};
  test::add_label_under_panel_scene(e, panel);
  // A button made after the fighter, as the roster's are: still on top of its name.
  add_control<Button>(e, "Button", {640, 450, 0});
  const DrawList l = build_draw_list(e, {});
  size_t name_at = 0, panel_at = 0, button_at = 0;
  for (size_t i = l.world_count; i < l.commands.size(); ++i) {
    if (const auto* t = std::get_if<TextCommand>(&l.commands[i]); t && t->text == "WWWW MMMM") name_at = i;
    if (std::holds_alternative<SpriteCommand>(l.commands[i])) panel_at = i;
    if (std::holds_alternative<BoxCommand>(l.commands[i])) button_at = i;
  }
  ASSERT_GT(name_at, 0u);
  EXPECT_LT(name_at, panel_at);
  EXPECT_LT(name_at, button_at);

  // In the picture: the panel's pixels round the label's place show the panel, no white glyph ink.
  HeadlessRenderer r;
  const SoftwareCanvas c = r.render(e);
  const Rgba8 want{51, 102, 153, 255};
  int white = 0, panel_pixels = 0;
  for (int y = 300; y < 350; ++y)  // under the label, below the button
    for (int x = 460; x < 820; ++x) {
      const Rgba8 p = c.pixel(x, y);
      white += p.r > 200 && p.g > 200 && p.b > 200;
      panel_pixels += test::near(p, want, 2);
    }
  EXPECT_EQ(white, 0);
  EXPECT_GT(panel_pixels, 15000);
}

TEST(DrawList, AClickOnAPanelOverAWorldLabelReachesThePanelsButton) {
  Engine e;
  test::add_label_under_panel_scene(e, {0.2f, 0.4f, 0.6f, 1});
  // The panel's button, at raster (640, 400); the panel's root was made before the fighter's.
  Button* close = add_control<Button>(e, "Close", {0, -40, 0}, &e.find("WinPanel")->transform());
  // A world button (a fighter's clickable badge) over the same pixels.
  SceneObject* canvas = e.find("Bot/canvac");
  ASSERT_NE(canvas, nullptr);
  add_control<Button>(e, "Badge", {0, -2.6f, 0}, &canvas->transform());
  const View view = View::of(e.main_camera(), {});
  EXPECT_EQ(UiLayer::control_at(e, view, {}, {640, 400}), &close->object());
}

TEST(DrawList, AnchoredUiKeepsToItsEdgeOnScreensOfAnyShape) {
  struct Case {
    const char* what;
    Vec2 screen;     // the camera's screen in reference pixels (a 1280x400 window: 2304x720)
    Vec2 anchor;
    Vec2 laid_out;   // the position in the 1280x720 layout
    Point expected;  // the box's centre, raster pixels
  };
  const Case cases[] = {
      {"top-right on a wide screen", {2304, 720}, {1, 1}, {1190, 694}, {2214, 26}},
      {"top-right on a tall screen", {1280, 995}, {1, 1}, {1190, 694}, {1190, 995 - 969}},
      {"top-left on a tall screen", {1280, 995}, {0, 1}, {150, 652}, {150, 995 - 927}},
      {"centre on a wide screen", {2304, 720}, {0.5f, 0.5f}, {640, 360}, {1152, 360}},
      {"centre on a tall screen", {1280, 995}, {0.5f, 0.5f}, {640, 360}, {640, 995 - 497.5f}},
      {"bottom-left stays", {2304, 720}, {0, 0}, {46, 56}, {46, 664}},
      {"any anchor on the layout's own shape", {1280, 720}, {1, 1}, {1190, 694}, {1190, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    Camera* cam = add_camera(e, 10);
    cam->screen_width = c.screen.x;
    cam->screen_height = c.screen.y;
    SceneObject* group = e.create_object("Group");  // an anchor on a plain parent moves its children
    group->add<UiAnchor>()->anchor = c.anchor;
    Button* b = add_control<Button>(e, "Button", {c.laid_out.x, c.laid_out.y, 0}, &group->transform());
    const DrawList l = build_draw_list(e, {});
    ASSERT_EQ(l.width, static_cast<int>(c.screen.x));
    const auto& box = std::get<BoxCommand>(l.commands.at(l.world_count)).box;
    EXPECT_NEAR((box.x0 + box.x1) / 2, c.expected.x, 1e-3);
    EXPECT_NEAR((box.y0 + box.y1) / 2, c.expected.y, 1e-3);
    // Clicks find the control where it is drawn, and nothing where it was laid out.
    const View view = View::of(e.main_camera(), {});
    EXPECT_EQ(UiLayer::control_at(e, view, {}, c.expected), &b->object());
    EXPECT_FLOAT_EQ(b->transform().position().x, c.laid_out.x) << "the transform stays as laid out";
  }
}

TEST(DrawList, AnAnchorUnderAnotherReplacesIt) {
  Engine e;
  Camera* cam = add_camera(e, 10);
  cam->screen_width = 2304;  // 1024 wider than the layout
  SceneObject* hud = e.create_object("HUD");
  hud->add<UiAnchor>()->anchor = {0.5f, 0.5f};
  add_control<TextLabel>(e, "Panel", {640, 360, 0}, &hud->transform())->text = "centred";
  TextLabel* score = add_control<TextLabel>(e, "Score", {100, 690, 0}, &hud->transform());
  score->text = "left";
  score->object().add<UiAnchor>()->anchor = {0, 1};
  add_control<TextLabel>(e, "Value", {60, 0, 0}, &score->transform())->text = "under left";
  std::vector<float> centres;
  const DrawList l = build_draw_list(e, {});
  for (const auto& c : l.commands)
    if (const auto* t = std::get_if<TextCommand>(&c)) centres.push_back((t->box.x0 + t->box.x1) / 2);
  ASSERT_EQ(centres.size(), 3u);
  EXPECT_FLOAT_EQ(centres[0], 640 + 512);
  EXPECT_FLOAT_EQ(centres[1], 100);
  EXPECT_FLOAT_EQ(centres[2], 160);
}

TEST(DrawList, ButtonsShowHoverAndPressAndTheFocusedFieldItsCaret) {
  Engine e;
  Button* b = add_control<Button>(e, "Button", {200, 200, 0});
  InputField* f = add_control<InputField>(e, "Name", {600, 200, 0});
  f->set_text("guest");
  const UiStyle style;
  auto draw = [&] { return build_draw_list(e, {}); };
  auto boxes = [](const DrawList& l) {
    std::vector<BoxCommand> out;
    for (const auto& c : l.commands)
      if (const auto* x = std::get_if<BoxCommand>(&c)) out.push_back(*x);
    return out;
  };
  auto field_text = [](const DrawList& l) {
    for (const auto& c : l.commands)
      if (const auto* t = std::get_if<TextCommand>(&c)) return t->text;
    return std::string();
  };
  const DrawList plain = draw();
  const size_t plain_boxes = boxes(plain).size();  // the button's frame and the field's
  EXPECT_EQ(boxes(plain)[0].fill, style.button);
  EXPECT_EQ(field_text(plain), "guest");

  b->hovered = true;
  const std::vector<BoxCommand> hovered = boxes(draw());
  ASSERT_EQ(hovered.size(), plain_boxes + 1);
  EXPECT_EQ(hovered[1].border, style.hover_border);
  EXPECT_LT(hovered[1].box.x0, hovered[0].box.x0) << "round the button, outside its frame";

  b->pressed = true;
  EXPECT_LT(boxes(draw())[0].fill.r, style.button.r) << "pressed is darker";
  b->interactable = false;
  EXPECT_EQ(boxes(draw()).size(), plain_boxes) << "no hover on a button that cannot be clicked";

  f->focused = true;
  const DrawList focused = draw();
  EXPECT_EQ(field_text(focused), std::string("guest") + style.caret);
  EXPECT_EQ(boxes(focused).back().border, style.focus_border);
  f->password = true;
  EXPECT_EQ(field_text(draw()), std::string("*****") + style.caret);
}

TEST(DrawList, UiIsDrawnWithoutACamera) {
  Engine e;
  // Present to show that it is dropped: the single command expected below is the label's.
  add_sprite(e, "World", {});
  add_control<TextLabel>(e, "Label", {100, 50, 0})->text = "hi";
  const DrawList l = build_draw_list(e, {});
  EXPECT_EQ(l.world_count, 0u);
  ASSERT_EQ(l.commands.size(), 1u);
  EXPECT_EQ(std::get<TextCommand>(l.commands[0]).text, "hi");
}

TEST(DrawList, UiThatSurvivesSceneLoadsCoversTheScenesOwn) {
  Engine e;
  TextLabel* loading = add_control<TextLabel>(e, "Loading", {640, 360, 0});
  loading->text = "loading";
  // By creation order alone this label would be drawn first and end up underneath. Being
  // persistent has to outweigh that and put it last, on top of the scene's label at the same
  // place.
  loading->object().set_persistent(true);  // made first, before the scene
  add_control<TextLabel>(e, "Shop", {640, 360, 0})->text = "shop";
  const DrawList l = build_draw_list(e, {});
  ASSERT_EQ(l.commands.size(), 2u);
  EXPECT_EQ(std::get<TextCommand>(l.commands[0]).text, "shop");
  EXPECT_EQ(std::get<TextCommand>(l.commands[1]).text, "loading");
}

// An open list's options come after everything, a panel made later and UI that survives scene
// loads included, and clicks on them find the option; near the bottom of the screen the list
// opens upwards.
TEST(DrawList, AnOpenListDrawsItsOptionsOverEverythingAndTheirRowsTakeTheClick) {
  Engine e;
  Dropdown* list = add_control<Dropdown>(e, "Region", {640, 400, 0});
  list->options = {"eu", "us", "jp"};
  add_control<Panel>(e, "Later", {640, 360, 0})->object().add<Sprite>()->size = {600, 400};
  TextLabel* dialog = add_control<TextLabel>(e, "Dialog", {640, 360, 0});
  dialog->text = "dialog";
  dialog->object().set_persistent(true);
  list->open();
  const DrawList l = build_draw_list(e, {});
  ASSERT_GE(l.commands.size(), 6u);
  // The last commands are the three rows, each a box and its text, in option order.
  for (size_t i = 0; i < 3; ++i) {
    const auto& text = std::get<TextCommand>(l.commands[l.commands.size() - 6 + 2 * i + 1]);
    EXPECT_EQ(text.text, list->options[i]);
  }
  const View view = View::of(e.main_camera(), {});
  const auto second = UiLayer::option_at(e, view, {}, view.screen_to_raster({640, 400 - 36 * 2}));
  EXPECT_EQ(second.list, &list->object());
  EXPECT_EQ(second.index, 1);
  EXPECT_EQ(UiLayer::option_at(e, view, {}, view.screen_to_raster({640, 500})).list, nullptr) << "above the list";
  list->close();
  EXPECT_EQ(UiLayer::option_at(e, view, {}, view.screen_to_raster({640, 400 - 36 * 2})).list, nullptr);

  list->object().transform().set_local_position({640, 60, 0});
  list->open();
  const auto up = UiLayer::option_at(e, view, {}, view.screen_to_raster({640, 60 + 36}));
  EXPECT_EQ(up.index, 0) << "no room below: the first option is just above";
}

}  // namespace
}  // namespace rf::render
