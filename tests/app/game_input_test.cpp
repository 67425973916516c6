// The window writes the engine's input under the names the game gives it: keys, the left button
// and the on-screen sticks move, aim and fire the avatar in a headless arena exactly as the game
// reads them, and the sticks show only while the game's stick group does.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "app/game_input_names.h"
#include "platform/window/window_input.h"
#include "tests/arena/arena_fixture.h"

namespace rf::test {
namespace {

SDL_Event key(Uint32 type, SDL_Keycode sym) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  return e;
}

SDL_Event left_button(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// The window in front of the arena: 1280×720, the reference size.
class WindowOnArena {
 public:
  WindowOnArena() {
    scale.window_w = 1280;
    scale.window_h = 720;
  }
  void frames(Engine& e, int n) {
    for (int i = 0; i < n; ++i) {
      input.before_step(e);
      e.frame();
    }
  }
  render::RenderSettings settings;
  window::WindowInput input{settings, app::game_input_names()};
  window::UiScale scale;
};

class DesktopWindowInput : public ArenaTest {};

TEST_F(DesktopWindowInput, TheKeysMoveTheAvatarAndTheLeftButtonFires) {
  Player_Control* p = avatar();
  ASSERT_NE(p, nullptr);
  WindowOnArena w;
  w.frames(e, 2);
  const float x0 = p->transform().position().x, y0 = p->transform().position().y;
  w.input.handle(key(SDL_KEYDOWN, SDLK_d), e, w.scale);
  w.input.handle(key(SDL_KEYDOWN, SDLK_UP), e, w.scale);
  w.frames(e, 30);
  EXPECT_GT(p->transform().position().x, x0 + 1) << "D moves right";
  EXPECT_GT(p->transform().position().y, y0 + 1) << "Up moves up";
  EXPECT_FALSE(p->firing());
  w.input.handle(left_button(SDL_MOUSEBUTTONDOWN, 900, 300), e, w.scale);
  w.frames(e, 2);
  EXPECT_TRUE(p->firing());
  w.input.handle(left_button(SDL_MOUSEBUTTONUP, 900, 300), e, w.scale);
  w.frames(e, 2);
  EXPECT_FALSE(p->firing());
  EXPECT_FALSE(w.input.sticks().visible()) << "on a desktop the game hides its stick group";
}

class TouchWindowInput : public ArenaTest {
 protected:
  TouchWindowInput() : ArenaTest(PlatformKind::android) {}
};

TEST_F(TouchWindowInput, TheSticksShowWithTheGamesGroupAndMoveAimAndFire) {
  Player_Control* p = avatar();
  ASSERT_NE(p, nullptr);
  WindowOnArena w;
  w.frames(e, 2);
  ASSERT_TRUE(w.input.sticks().visible()) << "the stick group is the game's, found by its tag";
  const Vec2 screen = w.scale.screen_size();
  const float r = w.input.sticks().layout().radius;
  const Vec2 left = w.input.sticks().centre(0, screen), right = w.input.sticks().centre(1, screen);
  const float x0 = p->transform().position().x;
  ASSERT_TRUE(w.input.sticks().press(3, {left.x + r, left.y}, screen));
  w.frames(e, 30);
  EXPECT_GT(p->transform().position().x, x0 + 1) << "the left stick pushed right moves right";
  EXPECT_FALSE(p->firing());
  ASSERT_TRUE(w.input.sticks().press(4, {right.x, right.y + r}, screen));  // pushed fully up
  w.frames(e, 60);
  EXPECT_TRUE(p->firing()) << "the right stick pushed far fires";
  EXPECT_NEAR(p->angel_move, 90, 1e-3) << "and aims where it points";
}

}  // namespace
}  // namespace rf::test
