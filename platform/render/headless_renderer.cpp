/*
 * Draws the engine's scene in software on request. render readies the sprite library, builds a
 * draw list, rasterises it into a canvas and then passes unread problems to the engine's log;
 * screenshot adds a path check before that and PNG writing after it.
 */
#include "headless_renderer.h"

#include <filesystem>

#include "platform/engine/engine.h"
#include "png_file.h"
#include "rasteriser.h"
#include "scene_draw_list.h"
#include "sprite_library.h"
#include "text_renderer.h"

namespace rf::render {

// settings_ and problems_ are declared before text_, so they exist when the text renderer is built
// and outlive it.
HeadlessRenderer::HeadlessRenderer(RenderSettings settings)
    : settings_(std::move(settings)), text_(std::make_unique<TextRenderer>(settings_, problems_)) {}

HeadlessRenderer::~HeadlessRenderer() = default;

void HeadlessRenderer::prepare(Engine& engine) {
  const std::string folder = !settings_.sprite_folder.empty()
                                 ? settings_.sprite_folder
                                 : (std::filesystem::path(engine.content().root()) / "sprites").string();
  // The library is kept between pictures and rebuilt when the folder differs, for example after
  // the content root changes.
  if (!sprites_ || sprites_->folder() != folder)
    sprites_ = std::make_unique<SpriteLibrary>(folder, settings_, problems_);
}

void HeadlessRenderer::log_problems(Engine& engine) {
  for (const std::string& line : problems_.take_unread()) engine.log().error("render: " + line);
}

SoftwareCanvas HeadlessRenderer::render(Engine& engine) {
  prepare(engine);
  const DrawList list = build_draw_list(engine, settings_);
  SoftwareCanvas canvas = Rasteriser(*sprites_, *text_, settings_.ring_inner, settings_.max_instances_drawn).draw(list);
  log_problems(engine);
  return canvas;
}

bool HeadlessRenderer::screenshot(Engine& engine, const std::string& file, std::string& error) {
  // The path is checked first, so a bad one costs no drawing.
  if (!check_picture_path(file, error)) return false;
  return write_png_file(file, render(engine), error);
}

}  // namespace rf::render
