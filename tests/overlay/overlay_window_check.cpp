// Under a display (Xvfb in ctest): the game's start screen in the window, F3 pressed through SDL's
// event queue, and the overlay must show at the top centre of the back buffer, where the app puts
// it; F3 again hides it. Writes before.png and after.png for a look, and prints what the overlay
// cost per frame.
//   overlay_window_check OUT_FOLDER [SCENE [WIDTHxHEIGHT]]
// With a SCENE (offline) the pixel checks are left out (they hold for the lobby's plain ground, not
// for a scene whose HUD is as dark as the overlay); in a match the overlay must stay clear of the
// HUD's score panel, at the window size given.
#include <SDL.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_overlay.h"
#include "app/app_sound.h"
#include "app/game_setup.h"
#include "platform/engine/memory_preference_store.h"
#include "platform/render/ui_layer.h"
#include "platform/render/view.h"
#include "platform/window/window_client.h"

namespace {

using rf::window::WindowFrame;

// Reads the top of the back buffer's middle, under the exit button, after every other layer drew.
struct CornerProbe : rf::window::WindowLayer {
  static constexpr int kW = 200, kH = 90;
  std::vector<uint8_t> pixels;
  void draw(const WindowFrame& f) override {
    pixels.assign(size_t(kW) * kH * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    const int top = static_cast<int>(60 * f.ui_scale);
    glReadPixels(f.width / 2 - kW / 2, f.height - top - kH, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
};

// Whether the overlay's last place crosses the HUD's score panel, both in window pixels.
bool covers_score_panel(rf::Engine& engine, const rf::window::WindowClient& client, const rf::overlay::DevOverlay& dev,
                        const rf::render::RenderSettings& settings, std::string& where) {
  const rf::SceneObject* panel = engine.find("HUD/Stats");
  if (!panel) return false;
  const rf::render::View view = rf::render::View::of(engine.main_camera(), settings);
  const std::optional<rf::render::Box> box = rf::render::UiLayer::box_of(engine, view, settings.ui, *panel);
  if (!box) return false;
  const rf::render::Point a = client.scale().to_window({box->x0, box->y0});
  const rf::render::Point b = client.scale().to_window({box->x1, box->y1});
  const auto& r = dev.last_rect();
  where = "panel " + std::to_string(int(a.x)) + "," + std::to_string(int(a.y)) + " to " + std::to_string(int(b.x)) +
          "," + std::to_string(int(b.y)) + "; overlay " + std::to_string(int(r.x0)) + "," + std::to_string(int(r.y0)) +
          " to " + std::to_string(int(r.x1)) + "," + std::to_string(int(r.y1));
  return r.x0 < b.x && a.x < r.x1 && r.y0 < b.y && a.y < r.y1;
}

// Share of pixels whose colour moved by more than 40 (sum over channels) between two reads.
double changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.size(); i += 4)
    if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 40) ++n;
  return double(n) / double(a.size() / 4);
}

void press(SDL_Window* w, SDL_Keycode key, SDL_Scancode code) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(w);
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = code;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "overlay_window_check: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail("usage: overlay_window_check OUT_FOLDER [SCENE]");
  const std::string out = argv[1];
  const std::string scene = argc > 2 ? argv[2] : "room_start";
  rf::window::WindowClientSettings window_settings;
  if (argc > 3 && std::sscanf(argv[3], "%dx%d", &window_settings.window.width, &window_settings.window.height) != 2)
    return fail("bad window size " + std::string(argv[3]));
  rf::window::WindowClient client;
  std::string error;
  if (!client.open(RINGFIRE_SOURCE_CONTENT, window_settings, error)) return fail("no window: " + error);
  rf::EngineConfig config;
  config.content_root = RINGFIRE_SOURCE_CONTENT;
  rf::Engine engine(config, std::make_unique<rf::MemoryPreferenceStore>());
  rf::app::GameSetup setup{.offline = true};
  if (!rf::app::set_up_game(engine, setup, error)) return fail(error);
  rf::app::install_sound(engine, true);  // the dummy driver in ctest: the overlay names it
  if (!engine.load_scene_now(scene)) return fail(scene + " does not load");
  rf::app::WindowOverlay dev(engine, client);
  CornerProbe probe;
  client.window().add_layer(&probe);
  auto frame = [&] {
    if (!client.poll(engine)) return false;
    client.begin_frame(engine.step());
    client.before_step(engine);
    engine.frame();
    client.present(engine);
    return true;
  };
  // The start screen goes on to the lobby by itself; the lobby then stands still.
  for (int i = 0; i < 120; ++i) frame();
  dev.overlay().capture_after_next_draw(out + "/before.png");
  frame();
  const std::vector<uint8_t> hidden = probe.pixels;

  press(client.window().sdl(), SDLK_F3, SDL_SCANCODE_F3);
  std::vector<double> costs;
  for (int i = 0; i < 120; ++i) {
    frame();
    costs.push_back(dev.overlay().last_draw_ms());
  }
  dev.overlay().capture_after_next_draw(out + "/after.png");
  frame();
  const std::vector<uint8_t> shown = probe.pixels;
  if (!dev.overlay().visible()) return fail("F3 did not show the overlay");
  if (!dev.overlay().capture_error().empty()) return fail(dev.overlay().capture_error());
  const double moved = changed(hidden, shown);
  std::printf("overlay shown: %.0f%% of the corner's pixels changed\n", moved * 100);
  const double first = costs.front();
  std::sort(costs.begin(), costs.end());
  std::printf("overlay cost per shown frame: first %.3f ms, median %.3f ms, max %.3f ms (%zu frames)\n", first,
              costs[costs.size() / 2], costs.back(), costs.size());
  const bool judge = argc <= 2;
  if (judge && moved < 0.2) return fail("the corner hardly changed: the overlay does not show");
  std::string where;
  if (covers_score_panel(engine, client, dev.overlay(), window_settings.render, where))
    return fail("the overlay covers the score panel: " + where);
  if (!where.empty()) std::printf("clear of the score panel: %s\n", where.c_str());

  press(client.window().sdl(), SDLK_F3, SDL_SCANCODE_F3);
  for (int i = 0; i < 3; ++i) frame();
  if (dev.overlay().visible()) return fail("F3 again did not hide the overlay");
  if (judge && changed(hidden, probe.pixels) > 0.05) return fail("the corner did not go back once hidden");
  client.window().remove_layer(&probe);
  std::printf("ok\n");
  return 0;
}
