#include "arena/BGM.h"

#include "platform/engine/engine.h"

namespace rf {

BGM* BGM::instance(const Engine& engine) { return engine.singletons().get<BGM>(); }

void BGM::on_create() {
  BGM* first = instance(engine());
  if (!first) {
    engine().singletons().set<BGM>(this);
    object().set_persistent(true);
    return;
  }
  if (first == this) return;
  // Switched off at once as well, so the copy's own sound source never starts before the
  // destruction at the end of the frame.
  object().set_active(false);
  engine().destroy(&object());
}

void BGM::on_destroy() { engine().singletons().clear<BGM>(this); }

}  // namespace rf
