// Cost of one 1280x720 picture of the scene in software: building the draw list, rasterising
// 500 sprites (with and without UI text), a whole screenshot with PNG encoding and writing, and
// what the arena's ground (floor tiles and walls from content/sprites) adds to a frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/outline_system.h"
#include "platform/engine/sprite.h"
#include "platform/engine/ui_controls.h"
#include "platform/render/headless_renderer.h"
#include "platform/render/rasteriser.h"
#include "platform/render/scene_draw_list.h"

namespace {

// An arena-like view: camera size 30 (12 px per unit), sprites of 1 to 4 units in mixed shapes,
// turned, some translucent, spread over the whole view.
void build_scene(rf::Engine& e, int sprites, int labels) {
  rf::SceneObject* cam = e.create_object("Main Camera");
  cam->set_tag("MainCamera");
  cam->add<rf::Camera>()->size = 30;
  const char* shapes[] = {"square", "circle", "triangle", "ring"};
  uint32_t seed = 12345;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < sprites; ++i) {
    rf::SceneObject* o = e.create_object("S");
    o->transform().set_position({next(-53, 53), next(-30, 30), 0});
    o->transform().set_local_rotation(rf::Quat::from_z_degrees(next(0, 360)));
    auto* s = o->add<rf::Sprite>();
    s->sprite = shapes[i % 4];
    const float side = next(1, 4);
    s->size = {side, side};
    s->color = {next(0, 1), next(0, 1), next(0, 1), i % 3 == 0 ? 0.6f : 1.0f};
    s->order = i % 5;
  }
  for (int i = 0; i < labels; ++i) {
    rf::SceneObject* o = e.create_object("L");
    o->transform().set_position({next(100, 1180), next(40, 680), 0});
    o->add<rf::TextLabel>()->text = i % 2 ? "敌人 เริ่มเกม Score 120" : "Player 17 ผู้เล่น";
  }
}

void BM_DrawList500Sprites(benchmark::State& state) {
  rf::Engine e;
  build_scene(e, 500, 0);
  const rf::render::RenderSettings settings;
  for (auto _ : state) benchmark::DoNotOptimize(rf::render::build_draw_list(e, settings));
}
BENCHMARK(BM_DrawList500Sprites)->Unit(benchmark::kMicrosecond);

void BM_Rasterise500Sprites(benchmark::State& state) {
  rf::Engine e;
  build_scene(e, 500, 0);
  const rf::render::RenderSettings settings;
  rf::render::ProblemList problems;
  rf::render::SpriteLibrary sprites("/nonexistent", settings, problems);
  rf::render::TextRenderer text(settings, problems);
  rf::render::Rasteriser raster(sprites, text, settings.ring_inner);
  const rf::render::DrawList list = rf::render::build_draw_list(e, settings);
  rf::render::SoftwareCanvas canvas(list.width, list.height);
  for (auto _ : state) {
    canvas.clear(list.background);
    raster.draw_into(list, canvas);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Rasterise500Sprites)->Unit(benchmark::kMillisecond);

// The whole picture in memory: draw list and rasterising, as HeadlessRenderer::render does it.
void BM_Frame1280x720(benchmark::State& state) {
  rf::Engine e;
  build_scene(e, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  rf::render::HeadlessRenderer r;
  r.render(e);  // fonts and glyphs are loaded once, outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(r.render(e));
  state.counters["sprites"] = static_cast<double>(state.range(0));
  state.counters["labels"] = static_cast<double>(state.range(1));
}
BENCHMARK(BM_Frame1280x720)->Args({500, 0})->Args({500, 20})->Unit(benchmark::kMillisecond);

// The arena's ground as room_game lays it out: 16 floor tiles of 100 units, the centre emblem,
// 16 wall segments and 4 corners, below the other sprites.
void add_arena_ground(rf::Engine& e) {
  auto add = [&e](const char* sprite, float x, float y, float w, float h, float degrees, int order) {
    rf::SceneObject* o = e.create_object(sprite);
    o->transform().set_position({x, y, 0});
    o->transform().set_local_rotation(rf::Quat::from_z_degrees(degrees));
    auto* s = o->add<rf::Sprite>();
    s->sprite = sprite;
    s->size = {w, h};
    s->order = order;
  };
  for (float y = -150; y <= 150; y += 100)
    for (float x = -150; x <= 150; x += 100) add("floor", x, y, 100, 100, 0, -20);
  add("floor_emblem", 0, 0, 40, 40, 0, -19);
  for (float v = -153; v <= 153; v += 102) {
    add("wall", v, 205, 102, 10, 0, 0);
    add("wall", v, -205, 102, 10, 180, 0);
    add("wall", 205, v, 102, 10, -90, 0);
    add("wall", -205, v, 102, 10, 90, 0);
  }
  for (int k = 0; k < 4; ++k) add("wall_corner", k % 3 ? -205.0f : 205.0f, k < 2 ? 205.0f : -205.0f, 10, 10, 90.0f * k, 0);
}

// Arg 0: without the ground; 1: with it, the camera at the centre; 2: with it, the camera in a corner.
void BM_FrameArenaGround(benchmark::State& state) {
  rf::Engine e;
  build_scene(e, 500, 20);
  if (state.range(0) > 0) add_arena_ground(e);
  if (state.range(0) == 2) e.find("Main Camera")->transform().set_position({180, 185, -10});
  rf::render::RenderSettings settings;
  settings.sprite_folder = std::string(RINGFIRE_SOURCE_CONTENT) + "/sprites";
  rf::render::HeadlessRenderer r(settings);
  r.render(e);  // pictures and glyphs are loaded once, outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(r.render(e));
}
BENCHMARK(BM_FrameArenaGround)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Screenshot500Sprites(benchmark::State& state) {
  rf::Engine e;
  build_scene(e, 500, 20);
  rf::render::HeadlessRenderer r;
  const std::string file =
      (std::filesystem::temp_directory_path() / ("rf_render_bench_" + std::to_string(::getpid()) + ".png")).string();
  std::string error;
  for (auto _ : state)
    if (!r.screenshot(e, file, error)) state.SkipWithError(error.c_str());
  std::filesystem::remove(file);
}
BENCHMARK(BM_Screenshot500Sprites)->Unit(benchmark::kMillisecond);

// The outline effect round an avatar with 18 units on its rings (layer 1), in the 500-sprite view.
// Arg 0: no effect on the camera; 1: the effect as the arena sets it.
void add_outlined_avatar(rf::Engine& e, bool effect) {
  rf::SceneObject* cam = e.find("Main Camera");
  if (effect) {
    auto* o = cam->add<rf::OutlineSystem>();
    o->layer = 1u << 1;
    o->color = {0.55f, 0.95f, 1, 0.95f};
    o->width = 5;
    o->strength = 3;
    o->fit_texture();
  }
  const rf::Vec3 rings[] = {{0, 0, 0}, {0, 4, 0}, {3.5f, 2, 0}, {3.5f, -2, 0}, {0, -4, 0}, {-3.5f, -2, 0}, {-3.5f, 2, 0}};
  for (int i = 0; i < 19; ++i) {
    rf::SceneObject* o = e.create_object("mine");
    const rf::Vec3 at = rings[i % 7];
    const float k = 1.0f + static_cast<float>(i / 7);
    o->transform().set_position({at.x * k, at.y * k, 0});
    o->set_layer(1);
    auto* s = o->add<rf::Sprite>();
    s->sprite = i == 0 ? "circle" : "triangle";
    s->size = {i == 0 ? 3.0f : 2.1f, i == 0 ? 3.0f : 2.1f};
  }
}

void BM_DrawListOutline(benchmark::State& state) {
  rf::Engine e;
  build_scene(e, 500, 0);
  add_outlined_avatar(e, state.range(0) > 0);
  const rf::render::RenderSettings settings;
  for (auto _ : state) benchmark::DoNotOptimize(rf::render::build_draw_list(e, settings));
}
BENCHMARK(BM_DrawListOutline)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FrameOutline(benchmark::State& state) {
  rf::Engine e;
  build_scene(e, 500, 20);
  add_outlined_avatar(e, state.range(0) > 0);
  rf::render::HeadlessRenderer r;
  r.render(e);
  for (auto _ : state) benchmark::DoNotOptimize(r.render(e));
}
BENCHMARK(BM_FrameOutline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
