// Field tables of the engine's own components.
#include "animator.h"
#include "camera.h"
#include "engine.h"
#include "local_text.h"
#include "outline_system.h"
#include "sound_source.h"
#include "sprite.h"
#include "ui_controls.h"
#include "ui_anchor.h"
#include "ui_layout.h"

namespace rf {
namespace {

// An absent key and an empty list both leave `c` as it was. Three numbers get an alpha of 1, so
// [1, 0.5, 0] becomes (1, 0.5, 0, 1).
void read_color(FieldReader& r, Color& c, std::string_view key = "color") {
  std::vector<float> v;
  r.read(key, v);
  if (v.empty()) return;
  if (v.size() < 3 || v.size() > 4) r.fail(key, "expected [r, g, b] or [r, g, b, a]");
  c = {v[0], v[1], v[2], v.size() == 4 ? v[3] : 1.0f};
}

void read_button(Button& b, FieldReader& r) {
  r.read("interactable", b.interactable);
  std::vector<std::string> wires;
  r.read("on_click", wires);
  // Each entry is "@path:Action"; the path is resolved when the tree is built.
  b.actions.resize(wires.size());
  for (size_t i = 0; i < wires.size(); ++i) {
    // Splitting at the last colon lets the path itself hold colons: "@A:B:Go" gives the path
    // "@A:B" and the action "Go". "@:Go" leaves just "@", which resolves to the tree's root.
    const size_t colon = wires[i].rfind(':');
    if (colon == std::string::npos || colon + 1 == wires[i].size()) r.fail("on_click", "expected \"@path:Action\"");
    b.actions[i].action = wires[i].substr(colon + 1);
    // The closure runs only when the tree is resolved, so the button must stay at its address and
    // `actions` must keep its size until then. It captures the index rather than a pointer to the
    // element.
    r.defer_ref("on_click", wires[i].substr(0, colon), [&b, i](SceneObject* target) { b.actions[i].target = target->ref(); });
  }
}

}  // namespace

void register_engine_components(ComponentRegistry& reg) {
  reg.add<Camera>("Camera", [](Camera& c, FieldReader& r) {
    r.read("size", c.size);
    if (r.has("background")) {
      Color bg;
      read_color(r, bg, "background");
      c.background = bg;
    }
  });
  reg.add<Sprite>("Sprite", [](Sprite& s, FieldReader& r) {
    r.read("sprite", s.sprite);
    read_color(r, s.color);
    Vec3 size{s.size.x, s.size.y, 0};
    r.read("size", size);
    s.size = {size.x, size.y};
    r.read("order", s.order);
  });
  reg.add<OutlineSystem>("OutlineSystem", [](OutlineSystem& o, FieldReader& r) {
    r.read_layer_mask("layer", o.layer);
    read_color(r, o.color);
    r.read("width", o.width);
    r.read("strength", o.strength);
    r.read("downsample", o.downsample);
    if (!(o.width >= 0 && o.width <= OutlineSystem::kMaxWidth)) r.fail("width", "expected 0 to 32 pixels");
    if (!(o.strength > 0 && o.strength <= 100)) r.fail("strength", "expected more than 0, at most 100");
    if (o.downsample < 1 || o.downsample > OutlineSystem::kMaxDownsample) r.fail("downsample", "expected 1 to 8");
  });
  reg.add<Animator>("Animator", [](Animator& a, FieldReader& r) {
    std::vector<std::string> bools;
    r.read("bools", bools);
    for (const auto& b : bools) a.set_bool(b, false);
  });
  reg.add<SoundSource>("SoundSource", [](SoundSource& s, FieldReader& r) {
    r.read("clip", s.clip);
    r.read("clip_length", s.clip_length);
    r.read("loop", s.loop);
    r.read("volume", s.volume);
    r.read("autoplay", s.autoplay);
    r.read("restart_gap", s.restart_gap);
    r.read("range", s.range);
  });
  reg.add<TextLabel>("TextLabel", [](TextLabel& t, FieldReader& r) {
    r.read("text", t.text);
    r.read("font_size", t.font_size);
    read_color(r, t.color);
  });
  reg.add<LocalText>("LocalText", [](LocalText& t, FieldReader& r) {
    r.require("key");
    r.read("key", t.key);
  });
  reg.add<Button>("Button", read_button);
  reg.add<Image>("Image", [](Image& i, FieldReader& r) {
    r.read("sprite", i.sprite);
    r.read("fill_amount", i.fill_amount);
    read_color(r, i.color);
  });
  reg.add<Slider>("Slider", [](Slider& s, FieldReader& r) {
    r.read("min", s.min_value);
    r.read("max", s.max_value);
    float v = s.value();
    r.read("value", v);
    s.set_value(v);
  });
  reg.add<Dropdown>("Dropdown", [](Dropdown& d, FieldReader& r) {
    r.read("options", d.options);
    int v = 0;
    r.read("value", v);
    d.set_value_silently(v);
  });
  reg.add<InputField>("InputField", [](InputField& f, FieldReader& r) {
    r.read("character_limit", f.character_limit);
    r.read("password", f.password);
    std::string text;
    r.read("text", text);
    f.set_text(text);
  });
  reg.add<Panel>("Panel");
  reg.add<GridLayout>("GridLayout", [](GridLayout& g, FieldReader& r) {
    r.read("cell", g.cell);
    r.read("columns", g.columns);
    if (g.columns < 0) r.fail("columns", "must not be negative");
  });
  reg.add<UiAnchor>("UiAnchor", [](UiAnchor& a, FieldReader& r) {
    Vec3 at{a.anchor.x, a.anchor.y, 0};
    r.read("anchor", at);
    if (!(at.x >= 0 && at.x <= 1 && at.y >= 0 && at.y <= 1)) r.fail("anchor", "expected [x, y], each from 0 to 1");
    a.anchor = {at.x, at.y};
  });
}

}  // namespace rf
