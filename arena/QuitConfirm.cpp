#include "arena/QuitConfirm.h"

#include "platform/engine/engine.h"

namespace rf {

void QuitConfirm::on_create() {
  engine().singletons().set<QuitGuard>(this);
  expose("Quit", [this] { Quit(); });
  expose("Stay", [this] { Stay(); });
}

void QuitConfirm::on_destroy() { engine().singletons().clear<QuitGuard>(this); }

bool QuitConfirm::asking() const {
  const SceneObject* p = panel.get();
  return p && p->active();
}

void QuitConfirm::Ask() {
  if (SceneObject* p = panel.get()) p->set_active(true);
}

void QuitConfirm::Quit() { request_quit(engine()); }

void QuitConfirm::Stay() {
  if (SceneObject* p = panel.get()) p->set_active(false);
}

void QuitConfirm::on_frame() {
  const Input& in = engine().input();
  if (!asking()) {
    if (in.key_down(KeyCode::Escape)) Ask();
    return;
  }
  // Not Return: it closes hints too, and a quit must be meant.
  if (in.key_down(KeyCode::Y))
    Quit();
  else if (in.key_down(KeyCode::Escape) || in.key_down(KeyCode::N))
    Stay();
}

}  // namespace rf
