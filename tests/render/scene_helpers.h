#pragma once
// Small scenes for the renderer tests.
#include <string>

#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/sprite.h"
#include "platform/engine/ui_controls.h"

namespace rf::render::test {

// A main camera at `position`, `size` world units from the centre to the top edge.
inline Camera* add_camera(Engine& e, float size = 10, Vec3 position = {}) {
  SceneObject* o = e.create_object("Main Camera");
  o->set_tag("MainCamera");
  o->transform().set_position(position);
  Camera* c = o->add<Camera>();
  c->size = size;
  return c;
}

inline Sprite* add_sprite(Engine& e, const std::string& name, Vec3 position, const std::string& sprite = "square",
                          Color color = {}, Vec2 size = {2, 2}, Transform* parent = nullptr) {
  SceneObject* o = e.create_object(name, parent);
  o->transform().set_position(position);
  Sprite* s = o->add<Sprite>();
  s->sprite = sprite;
  s->color = color;
  s->size = size;
  return s;
}

// A UI object at `pixels` from the bottom-left corner (local position under `parent`).
template <class Control>
Control* add_control(Engine& e, const std::string& name, Vec3 pixels, Transform* parent = nullptr) {
  SceneObject* o = e.create_object(name, parent);
  o->transform().set_local_position(pixels);
  return o->add<Control>();
}

}  // namespace rf::render::test
