#include "platform/web/web_client.h"

#include <filesystem>

#include "platform/engine/camera.h"
#include "platform/engine/camera3d.h"
#include "platform/engine/engine.h"
#include "platform/render/png_file.h"
#include "platform/render/scene_draw_list.h"
#include "platform/window/frame_png.h"

namespace rf::web {

WebClient::WebClient() = default;

WebClient::~WebClient() {
  // GL objects go while the context still exists.
  renderer_.reset();
}

bool WebClient::open(const std::string& content_root, const WebClientSettings& settings, std::string& error) {
  settings_ = settings;
  if (!window_.open(settings_.window, error)) return false;
  const std::string folder = !settings_.render.sprite_folder.empty()
                                 ? settings_.render.sprite_folder
                                 : (std::filesystem::path(content_root) / "sprites").string();
  renderer_ = std::make_unique<window::GlRenderer>(settings_.render, folder);
  if (!renderer_->init(error)) return false;
  scale_.reference_w = static_cast<float>(settings_.render.default_width);
  scale_.reference_h = static_cast<float>(settings_.render.default_height);
  follow_size();
  return true;
}

void WebClient::follow_size() {
  window_.refresh_size();
  scale_.window_w = window_.drawable_width();
  scale_.window_h = window_.drawable_height();
}

void WebClient::begin_frame(double seconds) {
  follow_size();
  frame_ = {scale_.window_w, scale_.window_h, scale_.scale(), seconds};
  for (window::WindowLayer* layer : window_.layers()) layer->begin_frame(frame_);
}

void WebClient::before_step(Engine& engine) {
  // The game sees the canvas in reference pixels (ui_scale.h), as it sees the desktop window.
  const Vec2 size = scale_.screen_size();
  if (Camera* camera = engine.main_camera()) {
    camera->screen_width = size.x;
    camera->screen_height = size.y;
  }
  if (Camera3D* camera = Camera3D::main(engine)) {
    camera->screen_width = size.x;
    camera->screen_height = size.y;
  }
}

void WebClient::draw_scene(Engine& engine) {
  before_step(engine);  // a scene loaded by the last step has a camera of the default size
  render::DrawList list = render::build_draw_list(engine, settings_.render);
  if (sticks_) {
    sticks_->refresh(engine);
    sticks_->append(list, scale_.screen_size());
  }
  renderer_->draw(list, scale_);
  for (const std::string& line : renderer_->problems().take_unread()) engine.log().error("render: " + line);
}

void WebClient::present(Engine& engine) {
  draw_scene(engine);
  for (window::WindowLayer* layer : window_.layers()) layer->draw(frame_);
}

bool WebClient::capture(Engine& engine, const std::string& file, std::string& error) {
  if (!render::check_picture_path(file, error)) return false;
  draw_scene(engine);
  return window::write_frame_png(*renderer_, scale_.window_w, scale_.window_h, file, error);
}

}  // namespace rf::web
