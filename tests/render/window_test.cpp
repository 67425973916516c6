// The window back end's pure parts: the reference-to-window scale, the key table, the axes,
// the on-screen sticks and the atlas packer. (Drawing is checked by the screenshot tests.)
#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include "platform/window/atlas_packer.h"
#include "platform/window/key_map.h"
#include "platform/window/touch_sticks.h"
#include "platform/window/ui_scale.h"

namespace rf::window {
namespace {

// A window size in pixels, with the scale expected for it and the screen size that results in
// reference units.
struct ScaleCase {
  int w, h;
  float scale, screen_w, screen_h;
};

TEST(UiScale, ReferenceFillsTheShorterWayAndTheRestExtendsTheScreen) {
  // The scale is the smaller of w / 1280 and h / 720, and the screen is the window divided by it.
  // For 2560×1080 that is min(2, 1.5) = 1.5, so the screen is about 1706.7 by 720. For 1000×1000
  // it is 0.78125, which gives 1280 by 1280.
  const ScaleCase cases[] = {
      {1280, 720, 1, 1280, 720},     {1920, 1080, 1.5f, 1280, 720}, {640, 360, 0.5f, 1280, 720},
      {2560, 1080, 1.5f, 2560 / 1.5f, 720},  // wider: more screen to the right
      {1280, 1024, 1, 1280, 1024},            // taller: more screen at the top
      {1000, 1000, 1000 / 1280.0f, 1280, 1280},
  };
  for (const ScaleCase& c : cases) {
    UiScale s;
    s.window_w = c.w;
    s.window_h = c.h;
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_FLOAT_EQ(s.scale(), c.scale);
    EXPECT_NEAR(s.screen_size().x, c.screen_w, 1e-3);
    EXPECT_NEAR(s.screen_size().y, c.screen_h, 1e-3);
  }
}

TEST(UiScale, WindowPixelsAndReferencePointsRoundTrip) {
  UiScale s;
  s.window_w = 1920;
  s.window_h = 1080;
  // The draw list's raster point of a HUD corner lands on the window's corner.
  EXPECT_FLOAT_EQ(s.to_window({1280, 720}).x, 1920);
  EXPECT_FLOAT_EQ(s.to_window({1280, 720}).y, 1080);
  // Raster points have y down like the window, so to_window and to_raster only scale, while
  // window_to_screen also flips y. Mixing the two spaces would mirror positions vertically.
  const render::Point back = s.to_raster(s.to_window({317.5f, 42.25f}));
  EXPECT_FLOAT_EQ(back.x, 317.5f);
  EXPECT_FLOAT_EQ(back.y, 42.25f);
  // A click at the window's top-left is the screen's top-left: origin bottom-left, y up.
  EXPECT_FLOAT_EQ(s.window_to_screen({0, 0}).y, 720);
  EXPECT_FLOAT_EQ(s.window_to_screen({1920, 1080}).x, 1280);
  EXPECT_FLOAT_EQ(s.window_to_screen({1920, 1080}).y, 0);
  EXPECT_FLOAT_EQ(s.window_to_screen({960, 540}).x, 640);
}

TEST(UiScale, DegenerateWindowsKeepAUsableScale) {
  UiScale s;
  // A plain ratio would give scale 0 here, and dividing the window by it would leave no usable
  // screen size. The scale falls back to 1 instead.
  s.window_w = 0;
  s.window_h = 0;
  EXPECT_FLOAT_EQ(s.scale(), 1);
  EXPECT_GT(s.screen_size().x, 0);
}

TEST(KeyMap, SdlKeysMapToTheEngineNames) {
  const std::pair<SDL_Keycode, const char*> table[] = {
      {SDLK_a, "A"},          {SDLK_w, "W"},         {SDLK_z, "Z"},           {SDLK_1, "Alpha1"},
      {SDLK_0, "Alpha0"},     {SDLK_SPACE, "Space"}, {SDLK_RETURN, "Return"}, {SDLK_KP_ENTER, "Return"},
      {SDLK_ESCAPE, "Escape"}, {SDLK_BACKSPACE, "Backspace"}, {SDLK_UP, "UpArrow"}, {SDLK_LEFT, "LeftArrow"},
      {SDLK_KP_7, "Keypad7"}, {SDLK_F3, "F3"},       {SDLK_F12, "F12"},       {SDLK_LSHIFT, "LeftShift"},
      {SDLK_LCTRL, "LeftControl"}, {SDLK_DELETE, "Delete"},
  };
  for (const auto& [sdl, name] : table) {
    SCOPED_TRACE(name);
    const auto k = key_from_sdl(sdl);
    // This must be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(key_name(*k), name);
  }
  // A key without an engine name gives an empty optional rather than some default key, so callers
  // have to check before using the result.
  EXPECT_FALSE(key_from_sdl(SDLK_CAPSLOCK).has_value());
  EXPECT_FALSE(key_from_sdl(SDLK_RALT).has_value());
}

TEST(KeyMap, AxesFromWasdAndArrowsCancelWhenOpposed) {
  struct Case {
    std::vector<KeyCode> held;
    float h, v;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{KeyCode::D}, 1, 0},
      {{KeyCode::LeftArrow}, -1, 0},
      {{KeyCode::W, KeyCode::A}, -1, 1},
      {{KeyCode::DownArrow}, 0, -1},
      {{KeyCode::A, KeyCode::D}, 0, 0},
      {{KeyCode::W, KeyCode::UpArrow}, 0, 1},  // both up keys: still 1
      {{KeyCode::S, KeyCode::UpArrow, KeyCode::RightArrow}, 1, 0},
  };
  for (const Case& c : cases) {
    // A fresh Input for each case, so that keys held in one row do not carry into the next.
    Input in;
    for (KeyCode k : c.held) in.press_key(k);
    // WASD and the arrows feed the same axes, so S cancels the up arrow just as A cancels D, and
    // two keys pointing the same way give 1, not 2.
    const Vec2 a = keyboard_axes(in);
    EXPECT_EQ(a.x, c.h);
    EXPECT_EQ(a.y, c.v);
  }
}

TEST(TouchSticks, StateIsTheOffsetOverTheRadiusClampedToTheCircle) {
  struct Case {
    Vec2 point;
    float h, v, d;
  };
  // The stick is centred at (100, 100) with radius 100. Point (130, 140) is offset (30, 40),
  // giving 0.3, 0.4 and distance 0.5. Point (-200, -200) is offset (-3, -3) in radii and is
  // shortened to length 1 with its direction kept, hence -0.7071 on both axes rather than -1.
  const Case cases[] = {
      {{100, 100}, 0, 0, 0},  {{150, 100}, 0.5f, 0, 0.5f},     {{100, 0}, 0, -1, 1},
      {{400, 100}, 1, 0, 1},  {{130, 140}, 0.3f, 0.4f, 0.5f},  {{-200, -200}, -0.7071068f, -0.7071068f, 1},
  };
  for (const Case& c : cases) {
    const JoystickState s = stick_state({100, 100}, 100, c.point);
    // A press exactly on the centre still counts as touched, though its distance is 0.
    EXPECT_TRUE(s.touched);
    EXPECT_NEAR(s.horizontal, c.h, 1e-5);
    EXPECT_NEAR(s.vertical, c.v, 1e-5);
    EXPECT_NEAR(s.distance, c.d, 1e-5);
  }
}

TEST(TouchSticks, APressTakesTheNearStickAndOnlyItsPointerMovesIt) {
  TouchSticks sticks({.sticks = {"Left", "Right"}});
  const Vec2 screen{1280, 720};
  const Vec2 move = sticks.centre(0, screen), atk = sticks.centre(1, screen);
  EXPECT_LT(move.x, 640);
  EXPECT_GT(atk.x, 640);
  EXPECT_FALSE(sticks.press(TouchSticks::kMouse, move, screen));  // hidden: nothing to take

  sticks.show(true);
  EXPECT_FALSE(sticks.press(7, {640, 600}, screen));  // far from both
  const float r = sticks.layout().radius;
  ASSERT_TRUE(sticks.press(7, {move.x + r / 2, move.y}, screen));
  ASSERT_TRUE(sticks.press(9, {atk.x, atk.y + 5 * r}, {1280, 720}) == false);
  ASSERT_TRUE(sticks.press(9, {atk.x, atk.y + r}, screen));
  EXPECT_FALSE(sticks.move(3, {0, 0}, screen));  // a pointer that holds nothing
  EXPECT_TRUE(sticks.move(9, {atk.x - 2 * r, atk.y}, screen));

  Input in;
  sticks.write(in);
  EXPECT_TRUE(in.joystick("Left").touched);
  EXPECT_NEAR(in.joystick("Left").horizontal, 0.5f, 1e-5);
  EXPECT_NEAR(in.joystick("Right").horizontal, -1, 1e-5);
  EXPECT_NEAR(in.joystick("Right").distance, 1, 1e-5);

  EXPECT_TRUE(sticks.release(7));
  EXPECT_FALSE(sticks.release(7));
  sticks.write(in);
  EXPECT_FALSE(in.joystick("Left").touched);
  EXPECT_EQ(in.joystick("Left").distance, 0);
  EXPECT_TRUE(in.joystick("Right").touched);
  sticks.show(false);  // the group hidden: both let go
  sticks.write(in);
  EXPECT_FALSE(in.joystick("Right").touched);
}

TEST(TouchSticks, TheRightStickFollowsAWiderScreensEdge) {
  TouchSticks sticks({.sticks = {"Left", "Right"}});
  EXPECT_FLOAT_EQ(sticks.centre(1, {1600, 720}).x - sticks.centre(1, {1280, 720}).x, 320);
  EXPECT_FLOAT_EQ(sticks.centre(0, {1600, 720}).x, sticks.centre(0, {1280, 720}).x);
}

TEST(AtlasPacker, ShelvesFillAndRefuseWhatDoesNotFit) {
  AtlasPacker p(64);
  // Starting at -1 shows that place really wrote the zeros expected below.
  int x = -1, y = -1;
  ASSERT_TRUE(p.place(40, 10, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  ASSERT_TRUE(p.place(20, 30, x, y));
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 0);
  // The first shelf is used up to x 60, and 60 + 10 exceeds 64, so a new shelf opens at y 30, the
  // height of the tallest item so far.
  ASSERT_TRUE(p.place(10, 10, x, y));  // the next shelf starts below the tallest of the first
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 30);
  EXPECT_FALSE(p.place(65, 1, x, y));
  EXPECT_FALSE(p.place(0, 5, x, y));
  EXPECT_FALSE(p.place(64, 40, x, y));  // 30 + 10 shelf, then no room for 40 more
  p.clear();
  // An item exactly as large as the atlas fits, and it can only do so if clear has dropped both
  // shelves.
  ASSERT_TRUE(p.place(64, 64, x, y));
  EXPECT_EQ(y, 0);
}

}  // namespace
}  // namespace rf::window
