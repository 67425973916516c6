#include "window_client.h"

#include <SDL2/SDL.h>

#include <filesystem>

#include "frame_png.h"
#include "platform/engine/camera.h"
#include "platform/engine/camera3d.h"
#include "platform/engine/engine.h"
#include "platform/render/png_file.h"
#include "platform/render/scene_draw_list.h"
#include "platform/render/sprite_library.h"
#include "sdl_input_events.h"

namespace rf::window {

WindowClient::WindowClient() = default;

WindowClient::~WindowClient() {
  // GL objects go while the context still exists.
  renderer_.reset();
}

bool WindowClient::open(const std::string& content_root, const WindowClientSettings& settings, std::string& error) {
  settings_ = settings;
  // Touches arrive as finger events; SDL's mouse copies of them would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (!window_.open(settings_.window, error)) return false;
  const std::string folder = !settings_.render.sprite_folder.empty()
                                 ? settings_.render.sprite_folder
                                 : (std::filesystem::path(content_root) / "sprites").string();
  renderer_ = std::make_unique<GlRenderer>(settings_.render, folder);
  if (!renderer_->init(error)) return false;
  set_window_icon(folder);
  input_ = std::make_unique<WindowInput>(settings_.render, settings_.input);
  input_->on_text_input([](bool on) {
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
  });
  SDL_StopTextInput();  // on until a field takes the keyboard
  scale_.reference_w = static_cast<float>(settings_.render.default_width);
  scale_.reference_h = static_cast<float>(settings_.render.default_height);
  scale_.window_w = window_.drawable_width();
  scale_.window_h = window_.drawable_height();
  return true;
}

bool WindowClient::poll(Engine& engine) {
  window_.refresh_size();
  scale_.window_w = window_.drawable_width();
  scale_.window_h = window_.drawable_height();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    bool taken = false;
    const auto& layers = window_.layers();
    for (auto it = layers.rbegin(); it != layers.rend() && !taken; ++it) taken = (*it)->on_event(e);
    if (taken) continue;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
      window_.refresh_size();
      scale_.window_w = window_.drawable_width();
      scale_.window_h = window_.drawable_height();
    }
    if (const std::optional<InputEvent> event = input_event_from_sdl(e, scale_)) input_->handle(*event, engine, scale_);
  }
  return !input_->quit_requested();
}

void WindowClient::begin_frame(double seconds) {
  frame_ = {scale_.window_w, scale_.window_h, scale_.scale(), seconds};
  for (WindowLayer* layer : window_.layers()) layer->begin_frame(frame_);
}

void WindowClient::before_step(Engine& engine) {
  // The game sees the window in reference pixels (ui_scale.h).
  if (Camera* camera = engine.main_camera()) {
    const Vec2 size = scale_.screen_size();
    camera->screen_width = size.x;
    camera->screen_height = size.y;
  }
  if (Camera3D* camera = Camera3D::main(engine)) {  // the dice board's view keeps the window's shape
    const Vec2 size = scale_.screen_size();
    camera->screen_width = size.x;
    camera->screen_height = size.y;
  }
  input_->before_step(engine);
}

void WindowClient::draw_scene(Engine& engine) {
  before_step(engine);  // a scene loaded by the last step has a camera of the default size
  render::DrawList list = render::build_draw_list(engine, settings_.render);
  input_->sticks().refresh(engine);
  // Appended after the scene so that the sticks lie over it.
  input_->sticks().append(list, scale_.screen_size());
  renderer_->draw(list, scale_);
  log_problems(engine);
}

void WindowClient::present(Engine& engine) {
  draw_scene(engine);
  for (WindowLayer* layer : window_.layers()) layer->draw(frame_);
  window_.swap();
}

bool WindowClient::capture(Engine& engine, const std::string& file, std::string& error) {
  if (!render::check_picture_path(file, error)) return false;
  draw_scene(engine);
  return write_frame_png(*renderer_, scale_.window_w, scale_.window_h, file, error);
}

// The content's "app_icon" sprite (64 px, drawn by tools/make_icons.py), read like every other
// picture; a missing or broken one leaves the window system's default and a line in the log.
void WindowClient::set_window_icon(const std::string& sprite_folder) {
  render::SpriteLibrary pictures(sprite_folder, settings_.render, renderer_->problems());
  const render::SpriteLook look = pictures.look("app_icon");
  if (look.kind == render::SpriteLook::Kind::picture) window_.set_icon(*look.picture);
}

void WindowClient::log_problems(Engine& engine) {
  for (const std::string& line : renderer_->problems().take_unread()) engine.log().error("render: " + line);
}

}  // namespace rf::window
