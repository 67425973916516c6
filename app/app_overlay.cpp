#include "app/app_overlay.h"

#include "arena/UI_Hero.h"
#include "platform/engine/engine.h"
#include "platform/render/ui_layer.h"
#include "platform/render/view.h"

namespace rf::app {
namespace {

// The match's score panel in window pixels: the panel that holds the HUD's score label.
std::optional<overlay::DevOverlay::Rect> score_panel(Engine& engine, const window::WindowClient& client,
                                                     const render::RenderSettings& settings) {
  const UI_Hero* hud = UI_Hero::In(engine);
  const TextLabel* score = hud ? hud->txt_score.get() : nullptr;
  const Transform* panel = score ? score->transform().parent() : nullptr;
  if (!panel) return std::nullopt;
  const render::View view = render::View::of(engine.main_camera(), settings);
  const std::optional<render::Box> box = render::UiLayer::box_of(engine, view, settings.ui, panel->object());
  if (!box) return std::nullopt;
  const render::Point a = client.scale().to_window({box->x0, box->y0});
  const render::Point b = client.scale().to_window({box->x1, box->y1});
  return overlay::DevOverlay::Rect{a.x, a.y, b.x, b.y};
}

}  // namespace

WindowOverlay::WindowOverlay(Engine& engine, window::WindowClient& client)
    : window_(client.window()), overlay_(std::make_unique<overlay::DevOverlay>(engine, client.window())) {
  // The top-left corner holds the match's score panel and the minimap, the right side the clock
  // and the scoreboard: the overlay goes top centre, under the exit button, and off the score panel
  // where a narrow window brings the two together.
  overlay_->set_placement({.pivot_x = 0.5f, .pivot_y = 0, .offset_x = 0, .offset_y = 56});
  overlay_->set_keep_clear([&engine, &client](const window::WindowFrame&) {
    return score_panel(engine, client, client.render_settings());
  });
  window_.add_layer(overlay_.get());
}

WindowOverlay::~WindowOverlay() { window_.remove_layer(overlay_.get()); }

}  // namespace rf::app
