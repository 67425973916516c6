#pragma once
// Clear markers for the fighters on the minimap: a fighter is a speck at the map's scale, so every
// fighter tagged "Player" gets a dot over the minimap's picture, coloured by side (the local avatar,
// other players' avatars, bots), and a fighter the scan marked (a "MakeR" under it) gets a ring
// round its dot while the mark lasts. The dots are UI images under `picture`, placed by where the
// minimap camera `cam` sees the fighter, so both back ends draw them and clicks pass through.
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/camera.h"
#include "platform/engine/sprite.h"
#include "platform/engine/ui_controls.h"

namespace rf {

class MiniMapMarkers : public Behaviour {
 public:
  enum class Side { me, player, bot };
  struct Look {
    Color color;
    float size;  // pixels
  };
  static constexpr Look kMe{{0.3f, 1.0f, 0.45f, 1}, 11};
  static constexpr Look kPlayer{{0.35f, 0.7f, 1.0f, 1}, 9};
  static constexpr Look kBot{{1.0f, 0.35f, 0.3f, 1}, 7};
  static constexpr Look kScanned{{1.0f, 0.9f, 0.2f, 1}, 18};
  static constexpr const char* kDotSprite = "circle";
  static constexpr const char* kRingSprite = "ring";

  Ref<Image> picture;  // the minimap's image; its Sprite gives its size in pixels
  Ref<Camera> cam;     // the minimap camera
  int every_frames = 4;  // the markers move at a quarter of the frame rate: enough for a map, and the
                         // search for fighters goes over every object

  // What a marker of `side` looks like.
  static const Look& look(Side side);
  // Where a world point falls on a picture of `picture_size` pixels showing what `camera` sees,
  // relative to the picture's centre; nothing outside the picture.
  static bool place(const Camera& camera, Vec2 picture_size, Vec3 world, Vec2& out);

  void on_after_frame() override;

 private:
  Image* marker(size_t index);
  void show(size_t& used, Vec2 at, const Look& look, const char* sprite);
  Side side_of(const SceneObject& fighter) const;
  static bool scanned(const SceneObject& fighter);

  std::vector<ObjectRef> markers_;  // made once and reused; the unused ones hidden
  int frames_ = 0;
};

}  // namespace rf
