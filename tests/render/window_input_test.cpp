// Window events reach the game as a person means them: clicks in a 1920×1080 window work the
// controls laid out in the 1280×720 reference, keys arrive by their engine names, the left button
// fires only over the game, and a field being edited keeps the keys from the game.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <utility>

#include "platform/engine/quit_request.h"
#include "platform/window/window_input.h"
#include "scene_helpers.h"

namespace rf::window {
namespace {

using render::test::add_camera;
using render::test::add_control;

// SDL_Event is a union, so motion coordinates must go in e.motion and press or release coordinates
// in e.button. Every type other than SDL_MOUSEMOTION is built here as a left-button event.
SDL_Event mouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

SDL_Event key(Uint32 type, SDL_Keycode sym) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  return e;
}

SDL_Event text(const char* t) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The text array in the event has a fixed size, so snprintf cuts longer input by bytes, possibly
  // inside a UTF-8 character, but still ends it with a zero. Keep test strings short.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
  return e;
}

class WindowInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_camera(e_, 30);
    button_ = add_control<Button>(e_, "Scan", {1190, 250, 0});
    Sprite* size = button_->object().add<Sprite>();
    // With its centre at (1190, 250) the button covers x 1115 to 1265 and y 228 to 272, which is
    // what the edge cases of the click table are measured against.
    size->size = {150, 44};
    // The zero offset is relative to the button, so the picture covers the button's centre, and a
    // click there lands on both.
    picture_ = add_control<Image>(e_, "Picture", {0, 0, 0}, &button_->transform());  // on the button
    picture_->object().add<Sprite>()->size = {40, 40};
    button_->add_listener([this] { ++clicks_; });
    slider_ = add_control<Slider>(e_, "Volume", {640, 100, 0});  // 200×20 by default
    list_ = add_control<Dropdown>(e_, "Region", {300, 400, 0});
    list_->options = {"asia", "eu", "us"};
    field_ = add_control<InputField>(e_, "Name", {300, 500, 0});
    field_->listeners.push_back([this](const std::string& t) { submitted_ = t; });
    scale_.window_w = 1920;
    scale_.window_h = 1080;
  }

  // A click at a reference screen point (origin bottom-left), in window pixels.
  void click(float x, float y) {
    // Window y grows downwards, so y is flipped before scaling: (1190, 250) becomes pixel (1785,
    // 705). The cast drops fractions: x 1117 gives 1675.5, sent as 1675, which is about 1116.7 in
    // the reference and still inside the button's left edge at 1115.
    const int wx = static_cast<int>(x * 1.5f), wy = static_cast<int>((720 - y) * 1.5f);
    in_.handle(mouse(SDL_MOUSEBUTTONDOWN, wx, wy), e_, scale_);
    in_.handle(mouse(SDL_MOUSEBUTTONUP, wx, wy), e_, scale_);
  }

  Engine e_;
  render::RenderSettings settings_;
  // Names of the test's own: the window writes whatever the game calls its input.
  WindowInput in_{settings_, {"Steer", "Climb", "Shoot", {"Left", "Right"}, "Sticks"}};
  UiScale scale_;
  Button* button_ = nullptr;
  Image* picture_ = nullptr;
  Slider* slider_ = nullptr;
  Dropdown* list_ = nullptr;
  InputField* field_ = nullptr;
  int clicks_ = 0;
  std::string submitted_;
};

TEST_F(WindowInputTest, ClicksInAScaledWindowReachTheControlsOfTheReference) {
  struct Case {
    float x, y;
    int clicks;
    const char* why;
  };
  const Case cases[] = {
      {1190, 250, 1, "the button's centre"},
      {1117, 230, 1, "inside its left edge"},
      {1262, 271, 1, "inside its top-right corner"},
      {1190, 250, 1, "the picture on it clicks the button"},
      {1110, 250, 0, "left of it"},
      {1190, 275, 0, "above it"},
  };
  // clicks_ is not reset between cases, so the expected count is a running total. A miss must
  // leave it as it was, and the table ends at 4.
  int expected = 0;
  for (const Case& c : cases) {
    click(c.x, c.y);
    expected += c.clicks;
    EXPECT_EQ(clicks_, expected) << c.why;
  }
  button_->interactable = false;
  click(1190, 250);
  EXPECT_EQ(clicks_, expected) << "a button that is not interactable";
}

TEST_F(WindowInputTest, SlidersFollowTheDragListsOpenAndPickAndFieldsTakeTheKeyboard) {
  const int y = static_cast<int>((720 - 100) * 1.5f);
  in_.handle(mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(590 * 1.5f), y), e_, scale_);  // a quarter along
  EXPECT_NEAR(slider_->value(), 0.25f, 0.01f);
  in_.handle(mouse(SDL_MOUSEMOTION, static_cast<int>(900 * 1.5f), y + 200), e_, scale_);  // past the end
  EXPECT_NEAR(slider_->value(), 1.0f, 1e-5f);
  in_.handle(mouse(SDL_MOUSEBUTTONUP, static_cast<int>(900 * 1.5f), y), e_, scale_);
  in_.handle(mouse(SDL_MOUSEMOTION, static_cast<int>(540 * 1.5f), y), e_, scale_);
  EXPECT_NEAR(slider_->value(), 1.0f, 1e-5f) << "released: no longer follows";

  click(300, 400);
  ASSERT_TRUE(list_->expanded()) << "a click opens the list";
  EXPECT_EQ(list_->value(), 0);
  click(300, 400 - 36 * 2);  // the second option's row, under the list
  EXPECT_EQ(list_->value(), 1);
  EXPECT_FALSE(list_->expanded()) << "a pick closes it";
  click(300, 400);
  click(640, 600);  // elsewhere: closes, picks nothing
  EXPECT_FALSE(list_->expanded());
  EXPECT_EQ(list_->value(), 1);
  click(300, 400);
  in_.handle(key(SDL_KEYDOWN, SDLK_ESCAPE), e_, scale_);
  EXPECT_FALSE(list_->expanded());
  EXPECT_FALSE(in_.quit_requested()) << "Escape closes the list first";

  click(300, 500);
  ASSERT_TRUE(in_.editing());
  in_.handle(text("gust"), e_, scale_);
  in_.handle(text("你好"), e_, scale_);
  in_.handle(key(SDL_KEYDOWN, SDLK_BACKSPACE), e_, scale_);  // one character, not one byte
  in_.handle(key(SDL_KEYDOWN, SDLK_w), e_, scale_);
  EXPECT_FALSE(e_.input().key(KeyCode::W)) << "keys stay with the field";
  EXPECT_EQ(field_->text(), "gust你");
  in_.handle(key(SDL_KEYDOWN, SDLK_ESCAPE), e_, scale_);
  EXPECT_FALSE(in_.quit_requested()) << "Escape ends the edit first";
  EXPECT_FALSE(in_.editing());
  EXPECT_EQ(submitted_, "gust你");
}

TEST_F(WindowInputTest, ButtonsShowHoverAndClickOnlyOnAReleaseOverThem) {
  auto at = [](float x, float y) { return std::pair{static_cast<int>(x * 1.5f), static_cast<int>((720 - y) * 1.5f)}; };
  const auto [bx, by] = at(1190, 250);
  const auto [ox, oy] = at(900, 250);  // beside it, over the game
  in_.handle(mouse(SDL_MOUSEMOTION, bx, by), e_, scale_);
  EXPECT_TRUE(button_->hovered);
  in_.handle(mouse(SDL_MOUSEMOTION, ox, oy), e_, scale_);
  EXPECT_FALSE(button_->hovered);
  in_.handle(mouse(SDL_MOUSEMOTION, bx, by), e_, scale_);
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  in_.handle(leave, e_, scale_);
  EXPECT_FALSE(button_->hovered) << "the pointer left the window";

  struct Case {
    const char* what;
    std::pair<int, int> down, up;
    int clicks;
  };
  const Case cases[] = {
      {"pressed and released on it", {bx, by}, {bx, by}, 1},
      {"pressed on it, dragged off and released beside it", {bx, by}, {ox, oy}, 0},
      {"pressed beside it and released on it", {ox, oy}, {bx, by}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks_ = 0;
    in_.handle(mouse(SDL_MOUSEBUTTONDOWN, c.down.first, c.down.second), e_, scale_);
    EXPECT_EQ(clicks_, 0) << "nothing happens on the press";
    EXPECT_EQ(button_->pressed, c.down.first == bx);
    in_.handle(mouse(SDL_MOUSEMOTION, c.up.first, c.up.second), e_, scale_);
    in_.handle(mouse(SDL_MOUSEBUTTONUP, c.up.first, c.up.second), e_, scale_);
    EXPECT_EQ(clicks_, c.clicks);
    EXPECT_FALSE(button_->pressed);
  }
  // A button that went away while held is not clicked by the release.
  in_.handle(mouse(SDL_MOUSEBUTTONDOWN, bx, by), e_, scale_);
  button_->object().set_active(false);
  clicks_ = 0;
  in_.handle(mouse(SDL_MOUSEBUTTONUP, bx, by), e_, scale_);
  EXPECT_EQ(clicks_, 0);
}

TEST_F(WindowInputTest, TheFieldTakingTheKeyboardIsFocused) {
  click(300, 500);
  EXPECT_TRUE(field_->focused);
  in_.handle(key(SDL_KEYDOWN, SDLK_RETURN), e_, scale_);
  EXPECT_FALSE(field_->focused);
  click(300, 500);
  click(900, 300);  // a click elsewhere ends the edit too
  EXPECT_FALSE(field_->focused);
  EXPECT_FALSE(in_.editing());
}

TEST_F(WindowInputTest, KeysAxesMouseAndFire) {
  in_.handle(key(SDL_KEYDOWN, SDLK_d), e_, scale_);
  in_.handle(key(SDL_KEYDOWN, SDLK_UP), e_, scale_);
  in_.handle(key(SDL_KEYDOWN, SDLK_3), e_, scale_);
  in_.before_step(e_);
  Input& input = e_.input();
  EXPECT_EQ(input.axis("Steer"), 1);
  EXPECT_EQ(input.axis("Climb"), 1);
  EXPECT_TRUE(input.key_down(KeyCode::Alpha3));
  in_.handle(key(SDL_KEYUP, SDLK_d), e_, scale_);
  in_.before_step(e_);
  EXPECT_EQ(input.axis("Steer"), 0);

  in_.handle(mouse(SDL_MOUSEMOTION, 960, 270), e_, scale_);
  EXPECT_FLOAT_EQ(input.mouse_position().x, 640);
  EXPECT_FLOAT_EQ(input.mouse_position().y, 540);
  // Over the game the left button fires while held; over a control it does not.
  in_.handle(mouse(SDL_MOUSEBUTTONDOWN, 960, 270), e_, scale_);
  in_.before_step(e_);
  EXPECT_TRUE(input.button("Shoot"));
  in_.handle(mouse(SDL_MOUSEBUTTONUP, 960, 270), e_, scale_);
  in_.before_step(e_);
  EXPECT_FALSE(input.button("Shoot"));
  in_.handle(mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(1190 * 1.5f), static_cast<int>(470 * 1.5f)), e_, scale_);
  in_.before_step(e_);
  EXPECT_FALSE(input.button("Shoot"));
  EXPECT_EQ(clicks_, 0) << "a button acts on the release";
  in_.handle(mouse(SDL_MOUSEBUTTONUP, static_cast<int>(1190 * 1.5f), static_cast<int>(470 * 1.5f)), e_, scale_);
  EXPECT_EQ(clicks_, 1);

  in_.handle(key(SDL_KEYDOWN, SDLK_ESCAPE), e_, scale_);
  EXPECT_TRUE(in_.quit_requested());
}

TEST_F(WindowInputTest, WhileTheGameGuardsQuittingEscapeIsAKeyForTheGame) {
  auto guard = std::make_shared<QuitGuard>();
  e_.singletons().set<QuitGuard>(guard);
  in_.handle(key(SDL_KEYDOWN, SDLK_ESCAPE), e_, scale_);
  EXPECT_FALSE(in_.quit_requested());
  EXPECT_TRUE(e_.input().key_down(KeyCode::Escape)) << "the game asks";
  in_.handle(key(SDL_KEYUP, SDLK_ESCAPE), e_, scale_);
  e_.singletons().clear<QuitGuard>(guard.get());
  in_.handle(key(SDL_KEYDOWN, SDLK_ESCAPE), e_, scale_);
  EXPECT_TRUE(in_.quit_requested()) << "with no guard Escape quits at once";
}

}  // namespace
}  // namespace rf::window
