#pragma once
// A die picture: a small die model seen by its own camera, rendered into a texture that an image
// control shows. The camera sits on the side of the face to show, two units out, and looks at the
// model; the picture's button steps the face 1 to 6.
#include "platform/engine/behaviour.h"
#include "platform/engine/camera3d.h"
#include "platform/engine/geometry3d.h"
#include "platform/engine/render_texture.h"
#include "platform/engine/ui_controls.h"

namespace rf {

class UIImageDice : public Behaviour {
 public:
  static constexpr int kTextureSide = 256;
  static constexpr int kDepthBits = 16;
  static constexpr float kCameraDistance = 2;

  ObjectRef dice;        // the die model shown
  Ref<Camera3D> Camera;  // the picture's own camera
  int point = 2;         // the face shown
  Ref<Image> rawimg;     // the image control that shows the texture
  RenderTexturePtr rt;   // made when the behaviour starts; the camera draws into it

  // The direction, in this behaviour's own frame turned into the world, of the face's axis:
  // 1 +forward, 2 -right, 3 -forward, 4 +up, 5 +right, 6 -up, anything else +forward.
  Vec3 CalcSideUp(int face) const;
  // Steps the face: above 6 becomes 1 (so 6 and 0 both step to 1); then moves the camera.
  void btn_Dice();
  // Puts the camera on the side of the current face.
  void place_camera();

  void on_create() override;
  void on_enable() override;
  void on_start() override;
  void on_frame() override;
  void on_destroy() override;

 private:
  void create_texture();
  void release_texture();
  void show_texture();
};

}  // namespace rf
