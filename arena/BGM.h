#pragma once
// The background-music object: the first one created keeps playing through every later scene;
// the copies later scenes bring remove their own object as they appear. The music itself is the
// sound source the scene puts on the same object; nothing here starts or stops it. List BGM before
// that sound source, so a copy is switched off before the source hears it is enabled.
#include "platform/engine/behaviour.h"

namespace rf {

class BGM : public Behaviour {
 public:
  // The surviving music object's behaviour, or null (one per engine).
  static BGM* instance(const Engine& engine);

  void on_create() override;
  void on_destroy() override;
};

}  // namespace rf
