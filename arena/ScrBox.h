#pragma once
// A box: a local object that breaks on its first qualifying contact and pays whoever broke it
// (the shooter of a bullet, a hero unit's owner, or an avatar or bot touching it).
#include "platform/engine/behaviour.h"

namespace rf {

class ScrBox : public Behaviour {
 public:
  static constexpr const char* kTag = "Box";

  void on_contact(SceneObject& other) override;
  bool broken() const { return broken_; }

 private:
  // Switches the sprites and the collider off at once; the object goes at the end of the frame.
  void hide();
  void remove();
  bool broken_ = false;
};

}  // namespace rf
