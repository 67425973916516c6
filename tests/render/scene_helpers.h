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

// A fighter at the camera's centre whose name label, made after it, stands over a screen panel
// made before both (as a match's HUD is made before its fighters). The panel is an opaque square
// of `panel_color` covering the picture's centre 400×200 pixels; the label is large white text.
inline void add_label_under_panel_scene(Engine& e, Color panel_color) {
  add_camera(e, 10);
  Panel* panel = add_control<Panel>(e, "WinPanel", {640, 360, 0});
  Sprite* bg = panel->object().add<Sprite>();
  bg->sprite = "square";
  bg->color = panel_color;
  bg->size = {400, 200};
  Sprite* bot = add_sprite(e, "Bot", {0, 0, 0}, "circle", {0.9f, 0.3f, 0.2f, 1}, {2, 2});
  SceneObject* canvas = e.create_object("canvac", &bot->transform());
  canvas->transform().set_local_position({0, 1, 0});
  TextLabel* name = add_control<TextLabel>(e, "txt_name", {}, &canvas->transform());
  name->text = "WWWW MMMM";
  name->font_size = 64;
  name->color = {1, 1, 1, 1};
}

}  // namespace rf::render::test
