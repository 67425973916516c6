#pragma once
// The arena's minimap: a second camera draws into a 256 x 256 texture (16-bit depth) that an
// image control shows. The behaviour owns the texture for its whole life.
#include "platform/engine/behaviour.h"
#include "platform/engine/camera.h"
#include "platform/engine/render_texture.h"
#include "platform/engine/ui_controls.h"

namespace rf {

class MiniMap : public Behaviour {
 public:
  static constexpr int kSide = 256;
  static constexpr int kDepthBits = 16;

  Ref<Image> rawimage;  // set in the scene
  RenderTexturePtr rt;
  Ref<Camera> cam;      // set in the scene

  void on_start() override;
  // Bound to a control or an event: the camera on, the texture's storage dropped, the texture
  // shown again, the camera off.
  void ReText();

  void on_create() override;
};

}  // namespace rf
