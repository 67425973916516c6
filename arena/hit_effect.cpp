#include "arena/hit_effect.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace rf {
namespace {

// Effects are reused: a shown one is hidden when its lifetime is over and kept, inactive, for the
// next effect of its template. Building an object from its template costs more than the rest of a
// hit, and a crowded fight shows dozens of effects a frame.
struct EffectPool {
  std::unordered_map<std::string, std::vector<ObjectRef>> idle;  // by template name
};

EffectPool& pool(Engine& engine) {
  if (EffectPool* p = engine.singletons().get<EffectPool>()) return *p;
  auto made = std::make_shared<EffectPool>();
  engine.singletons().set<EffectPool>(made);
  return *made;
}

// An idle effect of the list, or null; effects gone with a scene are dropped on the way.
SceneObject* take_idle(std::vector<ObjectRef>& idle) {
  while (!idle.empty()) {
    SceneObject* o = idle.back().get();
    idle.pop_back();
    if (o && !o->marked_for_destroy()) return o;
  }
  return nullptr;
}

}  // namespace

void show_effect(Engine& engine, const TemplateRef& effect, Vec3 position) {
  if (effect.empty()) return;
  const Quat turn = Quat::from_z_degrees(engine.random().range_float(0, 360));
  SceneObject* e = take_idle(pool(engine).idle[effect.name]);
  if (e) {
    e->transform().set_position(position);
    e->transform().set_rotation(turn);
    e->set_active(true);  // its sound starts again as a new one's would
  } else {
    e = engine.spawn(effect.name, position, turn);
    if (!e) return;
  }
  const ObjectRef ref = e->ref();
  engine.scheduler().after(nullptr, "hide_effect", kEffectLifetime, [&engine, ref, name = effect.name] {
    SceneObject* o = ref.get();
    if (!o || o->marked_for_destroy()) return;
    o->set_active(false);
    pool(engine).idle[name].push_back(ref);
  });
}

}  // namespace rf
