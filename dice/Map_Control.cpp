#include "dice/Map_Control.h"

#include "platform/engine/engine.h"

namespace rf {

Map_Control* Map_Control::In(const Engine& engine) { return engine.singletons().get<Map_Control>(); }

void Map_Control::on_start() {
  engine().singletons().set<Map_Control>(this);
  // Appended, not replaced: squares the scene listed already stay in front.
  if (SceneObject* f = floor.get())
    for (Transform* child : f->transform().children()) home.push_back(child->object().ref());
}

void Map_Control::on_destroy() { engine().singletons().clear<Map_Control>(this); }

}  // namespace rf
