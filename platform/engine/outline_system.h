#pragma once
// The outline effect of a camera: the objects of the chosen layers are drawn into a texture of
// their own, that picture is blurred, and a coloured outline is laid round them over the camera's
// picture, under the interface. It sits on the main camera's object (other cameras ignore it) and
// keeps the texture sized to the camera's picture; the renderers do the drawing
// (render/outline_layer.h).
//
// An object counts as on a layer when its own layer is one of `layer`, or, when it has the
// "Default" layer, when the nearest ancestor with another layer is: a unit's picture child goes
// with the unit, while a child with a layer of its own (an avatar's hero units) is judged by it.
#include "behaviour.h"
#include "layers.h"
#include "render_texture.h"
#include "sprite.h"

namespace rf {

class OutlineSystem : public Behaviour {
 public:
  static constexpr float kMaxWidth = 32;  // pixels
  static constexpr int kMaxDownsample = 8;

  LayerMask layer = 0;            // the layers whose objects get the outline
  Color color{1, 0.85f, 0.2f, 1};  // the outline's colour; its alpha is the outline's strongest cover
  float width = 5;                // how far the outline reaches beyond the objects (the blur radius), picture pixels
  float strength = 2;             // gain on the blurred cover: higher gives a harder, fuller edge
  int downsample = 2;             // the texture has a pixel per `downsample` picture pixels a side

  // Null until the camera's picture size is known (the effect's first start).
  const RenderTexturePtr& texture() const { return texture_; }
  // Makes the texture again when the camera's picture changed size; nothing without a camera.
  void fit_texture();

  void on_start() override { fit_texture(); }
  void on_after_frame() override { fit_texture(); }

 private:
  RenderTexturePtr texture_;
};

}  // namespace rf
