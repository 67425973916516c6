// Input arrives the same from every back end: SDL's key codes and the browser's key names decide
// the same engine keys, SDL's events become the neutral events the input reads, fingers and the
// mouse never stand for each other, losing the focus lets go of everything, and the browser's
// queue stays bounded without leaving anything held.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/window/input_queue.h"
#include "platform/window/key_map.h"
#include "platform/window/sdl_input_events.h"
#include "platform/window/window_input.h"
#include "scene_helpers.h"

namespace rf::window {
namespace {

using Kind = InputEvent::Kind;

std::string name_of(std::optional<KeyCode> k) { return k ? std::string(key_name(*k)) : "(none)"; }

TEST(KeyMap, SdlKeysAndDomKeysNameTheSameKeyTheSameWay) {
  struct Row {
    SDL_Keycode sdl;
    const char* key;   // KeyboardEvent.key
    const char* code;  // KeyboardEvent.code
    const char* name;
  };
  const Row rows[] = {
      {SDLK_a, "a", "KeyA", "A"},           {SDLK_w, "w", "KeyW", "W"},
      {SDLK_z, "z", "KeyZ", "Z"},           {SDLK_1, "1", "Digit1", "Alpha1"},
      {SDLK_0, "0", "Digit0", "Alpha0"},    {SDLK_SPACE, " ", "Space", "Space"},
      {SDLK_RETURN, "Enter", "Enter", "Return"}, {SDLK_KP_ENTER, "Enter", "NumpadEnter", "Return"},
      {SDLK_ESCAPE, "Escape", "Escape", "Escape"}, {SDLK_BACKSPACE, "Backspace", "Backspace", "Backspace"},
      {SDLK_TAB, "Tab", "Tab", "Tab"},      {SDLK_DELETE, "Delete", "Delete", "Delete"},
      {SDLK_UP, "ArrowUp", "ArrowUp", "UpArrow"}, {SDLK_DOWN, "ArrowDown", "ArrowDown", "DownArrow"},
      {SDLK_LEFT, "ArrowLeft", "ArrowLeft", "LeftArrow"}, {SDLK_RIGHT, "ArrowRight", "ArrowRight", "RightArrow"},
      {SDLK_KP_7, "7", "Numpad7", "Keypad7"}, {SDLK_KP_0, "0", "Numpad0", "Keypad0"},
      {SDLK_F1, "F1", "F1", "F1"},          {SDLK_F3, "F3", "F3", "F3"},
      {SDLK_F12, "F12", "F12", "F12"},      {SDLK_LSHIFT, "Shift", "ShiftLeft", "LeftShift"},
      {SDLK_LCTRL, "Control", "ControlLeft", "LeftControl"},
      // Keys the engine does not name, from either source.
      {SDLK_CAPSLOCK, "CapsLock", "CapsLock", "(none)"}, {SDLK_RALT, "Alt", "AltRight", "(none)"},
      {SDLK_RSHIFT, "Shift", "ShiftRight", "(none)"},  {SDLK_KP_PLUS, "+", "NumpadAdd", "(none)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(name_of(key_from_sdl(r.sdl)), r.name) << "SDL";
    EXPECT_EQ(name_of(key_from_dom(r.key, r.code)), r.name) << "DOM";
  }
}

TEST(KeyMap, DomKeysGoByTheLayoutsLetterThenByPosition) {
  struct Row {
    const char* key;
    const char* code;
    const char* name;
    const char* why;
  };
  const Row rows[] = {
      {"A", "KeyA", "A", "Shift held: the same key"},
      {"z", "KeyY", "Z", "a German layout: the key that types z"},
      {"q", "KeyA", "Q", "a French layout: the key that types q"},
      {"ф", "KeyA", "A", "a Cyrillic layout: where the key sits"},
      {"!", "Digit1", "Alpha1", "a shifted digit"},
      {"&", "Digit1", "Alpha1", "a French layout's unshifted digit row"},
      {"Home", "Numpad7", "Keypad7", "the keypad with Num Lock off"},
      {"Esc", "Escape", "Escape", "an older browser's name"},
      {"Up", "ArrowUp", "UpArrow", "an older browser's name"},
      {"F13", "F13", "(none)", "past F12"},
      {"Unidentified", "", "(none)", "nothing known"},
      {"", "", "(none)", "empty"},
      {"Dead", "Quote", "(none)", "a dead key"},
  };
  for (const Row& r : rows) EXPECT_EQ(name_of(key_from_dom(r.key, r.code)), r.name) << r.why;
}

TEST(SdlInputEvents, BecomeTheEventsTheInputReads) {
  UiScale scale;
  scale.window_w = 1920;
  scale.window_h = 1080;
  SDL_Event finger{};
  finger.type = SDL_FINGERMOTION;
  finger.tfinger.fingerId = (SDL_FingerID{1} << 40) | 7;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  std::optional<InputEvent> e = input_event_from_sdl(finger, scale);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, Kind::pointer_move);
  EXPECT_EQ(e->pointer_kind, PointerKind::touch);
  EXPECT_EQ(e->pointer, 7) << "the id as an int, never negative";
  EXPECT_FLOAT_EQ(e->position.x, 960);
  EXPECT_FLOAT_EQ(e->position.y, 270);

  SDL_Event right{};
  right.type = SDL_MOUSEBUTTONDOWN;
  right.button.button = SDL_BUTTON_RIGHT;
  right.button.x = 10;
  right.button.y = 20;
  e = input_event_from_sdl(right, scale);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->pointer_kind, PointerKind::mouse);
  EXPECT_EQ(e->button, MouseButton::right);
  EXPECT_FLOAT_EQ(e->position.y, 20);

  SDL_Event copy = right;
  copy.button.which = SDL_TOUCH_MOUSEID;
  EXPECT_FALSE(input_event_from_sdl(copy, scale)) << "SDL's mouse copy of a finger";
  SDL_Event caps{};
  caps.type = SDL_KEYDOWN;
  caps.key.keysym.sym = SDLK_CAPSLOCK;
  EXPECT_FALSE(input_event_from_sdl(caps, scale)) << "a key the engine does not name";
  SDL_Event repeat{};
  repeat.type = SDL_KEYDOWN;
  repeat.key.keysym.sym = SDLK_w;
  repeat.key.repeat = 1;
  e = input_event_from_sdl(repeat, scale);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, KeyCode::W);
  EXPECT_TRUE(e->repeat);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_TRUE(input_event_from_sdl(quit, scale));
  EXPECT_EQ(input_event_from_sdl(quit, scale)->kind, Kind::quit);
}

// A button at the lower right and the sticks shown, in a 1280×720 window (window pixels are
// reference pixels, y down).
class NeutralInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render::test::add_camera(e_, 30);
    button_ = render::test::add_control<Button>(e_, "Scan", {1190, 500, 0});
    button_->object().add<Sprite>()->size = {150, 44};
    button_->add_listener([this] { ++clicks_; });
    e_.create_object("Sticks")->set_tag("Sticks");  // the game's stick group: the sticks show
    in_.before_step(e_);
    ASSERT_TRUE(in_.sticks().visible());
  }
  void send(const InputEvent& e) { in_.handle(e, e_, scale_); }
  // A reference screen point (origin bottom-left) as window pixels.
  static render::Point at(Vec2 screen) { return {screen.x, 720 - screen.y}; }
  Vec2 move_stick() { return in_.sticks().centre(0, scale_.screen_size()); }
  JoystickState left_stick() {
    in_.sticks().write(e_.input());
    return e_.input().joystick("Left");
  }

  Engine e_;
  render::RenderSettings settings_;
  WindowInput in_{settings_, {"Steer", "Climb", "Shoot", {"Left", "Right"}, "Sticks"}};
  UiScale scale_;
  Button* button_ = nullptr;
  int clicks_ = 0;
  const render::Point button_at_ = at({1190, 500});
  const render::Point game_at_ = at({700, 360});
};

TEST_F(NeutralInputTest, AFingerZeroAndTheMouseAreNotTheSamePointer) {
  const float r = in_.sticks().layout().radius;
  const Vec2 c = move_stick();
  send(InputEvent::touch(Kind::pointer_down, 0, at(c)));
  send(InputEvent::mouse(Kind::pointer_down, game_at_));
  send(InputEvent::touch(Kind::pointer_move, 0, at({c.x + r, c.y})));
  send(InputEvent::mouse(Kind::pointer_move, at({c.x - r, c.y})));  // the mouse passing over the stick
  EXPECT_TRUE(left_stick().touched);
  EXPECT_FLOAT_EQ(left_stick().horizontal, 1) << "the finger, not the mouse, holds the stick";
  in_.before_step(e_);
  EXPECT_TRUE(e_.input().button("Shoot")) << "the mouse pressed over the game";
  send(InputEvent::mouse(Kind::pointer_up, game_at_));
  EXPECT_TRUE(left_stick().touched) << "the mouse's release is not the finger's";
  send(InputEvent::touch(Kind::pointer_up, 0, at({c.x + r, c.y})));
  EXPECT_FALSE(left_stick().touched);
  in_.before_step(e_);
  EXPECT_FALSE(e_.input().button("Shoot"));
  send(InputEvent::touch(Kind::pointer_down, 1, game_at_));
  in_.before_step(e_);
  EXPECT_FALSE(e_.input().button("Shoot")) << "a finger over the game does not fire; the Atk stick does";
}

TEST_F(NeutralInputTest, AFingerClicksButtonsUnlessTheSystemCancelsIt) {
  struct Case {
    Kind end;
    MouseButton button;
    PointerKind pointer;
    int clicks;
    const char* what;
  };
  const Case cases[] = {
      {Kind::pointer_up, MouseButton::none, PointerKind::touch, 1, "a tap"},
      {Kind::pointer_cancel, MouseButton::none, PointerKind::touch, 0, "a cancelled finger"},
      {Kind::pointer_up, MouseButton::left, PointerKind::mouse, 1, "a left click"},
      {Kind::pointer_up, MouseButton::right, PointerKind::mouse, 0, "a right click"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks_ = 0;
    auto event = [&](Kind k) {
      return c.pointer == PointerKind::touch ? InputEvent::touch(k, 5, button_at_) : InputEvent::mouse(k, button_at_, c.button);
    };
    send(event(Kind::pointer_down));
    send(event(c.end));
    EXPECT_EQ(clicks_, c.clicks);
    EXPECT_FALSE(button_->pressed);
  }
}

TEST_F(NeutralInputTest, LosingTheFocusLetsGoOfEverythingHeld) {
  send(InputEvent::key_event(true, KeyCode::D));
  send(InputEvent::touch(Kind::pointer_down, 2, at(move_stick())));
  send(InputEvent::mouse(Kind::pointer_down, button_at_));
  ASSERT_TRUE(button_->pressed);
  ASSERT_TRUE(left_stick().touched);
  send(InputEvent::of(Kind::focus_lost));
  in_.before_step(e_);
  EXPECT_FALSE(e_.input().key(KeyCode::D));
  EXPECT_EQ(e_.input().axis("Steer"), 0);
  EXPECT_FALSE(left_stick().touched);
  EXPECT_FALSE(button_->pressed);
  send(InputEvent::mouse(Kind::pointer_up, button_at_));
  EXPECT_EQ(clicks_, 0) << "the release after the focus came back is no click";
  send(InputEvent::mouse(Kind::pointer_down, game_at_));
  send(InputEvent::of(Kind::focus_lost));
  in_.before_step(e_);
  EXPECT_FALSE(e_.input().button("Shoot"));
}

TEST(InputQueue, MovesInARowKeepTheLatestAndAFullQueueLetsGoInsteadOfLosingAnUp) {
  InputQueue q(8);
  q.push(InputEvent::mouse(Kind::pointer_move, {1, 1}));
  q.push(InputEvent::mouse(Kind::pointer_move, {2, 2}));
  q.push(InputEvent::touch(Kind::pointer_move, 0, {3, 3}));  // another pointer: kept
  q.push(InputEvent::touch(Kind::pointer_move, 0, {4, 4}));
  q.push(InputEvent::touch(Kind::pointer_up, 0, {4, 4}));
  q.push(InputEvent::touch(Kind::pointer_move, 0, {5, 5}));  // after the up: kept
  std::vector<InputEvent> got = q.take();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_FLOAT_EQ(got[0].position.x, 2);
  EXPECT_EQ(got[1].pointer_kind, PointerKind::touch);
  EXPECT_FLOAT_EQ(got[1].position.x, 4);
  EXPECT_EQ(got[2].kind, Kind::pointer_up);
  EXPECT_FLOAT_EQ(got[3].position.x, 5);
  EXPECT_EQ(q.size(), 0u);

  for (int i = 0; i < 8; ++i) q.push(InputEvent::key_event(i % 2 == 0, KeyCode::W));
  EXPECT_EQ(q.dropped(), 0u);
  q.push(InputEvent::key_event(true, KeyCode::A));
  got = q.take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, Kind::focus_lost) << "what was held lets go";
  EXPECT_EQ(got[1].key, KeyCode::A) << "the newest event stays";
  EXPECT_EQ(q.dropped(), 8u);
}

}  // namespace
}  // namespace rf::window
