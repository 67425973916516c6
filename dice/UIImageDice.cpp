#include "dice/UIImageDice.h"

#include <cmath>

#include "platform/engine/engine.h"

namespace rf {

Vec3 UIImageDice::CalcSideUp(int face) const {
  const Quat q = transform().rotation();
  switch (face) {
    case 2: return right_axis(q) * -1.0f;
    case 3: return forward_axis(q) * -1.0f;
    case 4: return up_axis(q);
    case 5: return right_axis(q);
    case 6: return up_axis(q) * -1.0f;
    default: return forward_axis(q);  // 1, and any face that cannot be shown
  }
}

void UIImageDice::place_camera() {
  Camera3D* camera = Camera.get();
  const SceneObject* model = dice.get();
  if (!camera || !model) return;
  camera->transform().set_position(model->transform().position() + CalcSideUp(point) * kCameraDistance);
}

void UIImageDice::btn_Dice() {
  point = point + 1;
  if (point > 6) point = 1;
  place_camera();
}

void UIImageDice::on_create() { expose("btn_Dice", [this] { btn_Dice(); }); }

void UIImageDice::on_enable() { place_camera(); }

void UIImageDice::on_start() {
  place_camera();
  create_texture();
}

void UIImageDice::on_frame() {
  Camera3D* camera = Camera.get();
  const SceneObject* model = dice.get();
  if (camera && model) {
    // Seen along an axis of the model: keep the model's own up at the top, or its forward when
    // the camera looks down that axis.
    const Vec3 to = model->transform().position() - camera->transform().position();
    Vec3 up = up_axis(transform().rotation());
    if (std::abs(dot(normalized(to), up)) > 0.99f) up = forward_axis(transform().rotation());
    camera->look_at(model->transform().position(), up);
  }
  release_texture();
  show_texture();
}

void UIImageDice::on_destroy() { release_texture(); }

void UIImageDice::create_texture() {
  rt = engine().graphics().create_render_texture(kTextureSide, kTextureSide, kDepthBits);
  if (Camera3D* camera = Camera.get()) camera->target_texture = rt;
}

// The back end drops the texture's storage and makes it afresh at the camera's next drawing.
void UIImageDice::release_texture() {
  if (rt) rt->release();
}

void UIImageDice::show_texture() {
  if (Image* image = rawimg.get()) image->texture = rt;
}

}  // namespace rf
