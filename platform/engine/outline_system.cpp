#include "outline_system.h"

#include <algorithm>
#include <cmath>

#include "camera.h"
#include "engine.h"

namespace rf {
namespace {

int texture_side(float screen_side, int downsample) {
  if (!std::isfinite(screen_side) || screen_side < 1) return 1;
  return std::max(1, static_cast<int>(std::ceil(screen_side / static_cast<float>(downsample))));
}

}  // namespace

void OutlineSystem::fit_texture() {
  const CameraBase* camera = object().get<CameraBase>();
  if (!camera) return;
  const int d = std::clamp(downsample, 1, kMaxDownsample);
  const int most = engine().graphics().limits().max_texture_side;
  const int w = std::min(texture_side(camera->viewport_width(), d), most);
  const int h = std::min(texture_side(camera->viewport_height(), d), most);
  if (texture_ && texture_->width() == w && texture_->height() == h) return;
  texture_ = engine().graphics().create_render_texture(w, h, 0);
}

}  // namespace rf
