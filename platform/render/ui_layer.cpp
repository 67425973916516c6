#include "ui_layer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "color_convert.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_anchor.h"
#include "platform/engine/ui_controls.h"

namespace rf::render {
namespace {

// Treats a missing behaviour and a disabled one alike.
bool on(const Behaviour* b) { return b && b->enabled(); }

// The size a control asks for when no Sprite gives one.
Vec2 default_size(const SceneObject& o, const UiStyle& st) {
  // The first match wins, so a button that also has an Image takes the button's size.
  if (o.get<Button>()) return {st.button_w, st.button_h};
  if (o.get<InputField>() || o.get<Dropdown>()) return {st.field_w, st.field_h};
  if (o.get<Slider>()) return {st.slider_w, st.slider_h};
  if (o.get<Image>()) return {st.image_w, st.image_h};
  return {st.label_w, st.label_h};
}

// Where a control stands: screen pixels, or, for a control under a world object (the name over an
// avatar or a bot), the point of the world where it is.
enum class Placement { screen, world };

// `shift`: how far the screen's anchors move the object (ui_anchor.h); none in the world.
Box box_of(const SceneObject& o, const View& view, const UiStyle& st, Placement placement, Vec2 shift) {
  const Sprite* sprite = o.get<Sprite>();
  const Vec2 size = sprite ? sprite->size : default_size(o, st);
  const Vec3 s = placement == Placement::screen ? o.transform().lossy_scale() : Vec3{1, 1, 1};
  const float w = std::abs(size.x * s.x), h = std::abs(size.y * s.y);
  const Vec3 p = o.transform().position();
  const Point c =
      placement == Placement::screen ? view.screen_to_raster({p.x + shift.x, p.y + shift.y}) : view.to_raster(p);
  return {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
}

// The shift of `o`'s subtree: its own anchor's, else its parent's.
Vec2 shift_of(const SceneObject& o, const View& view, const UiStyle& st, Vec2 inherited) {
  const UiAnchor* a = o.get<UiAnchor>();
  if (!on(a)) return inherited;
  return a->shift({static_cast<float>(view.width()), static_cast<float>(view.height())}, {st.layout_w, st.layout_h});
}

Quad quad_of(const Box& b) {
  Quad q;
  q.centre = {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2};
  q.half_w = b.width() / 2;
  q.half_h = b.height() / 2;
  return q;
}

Box inset(const Box& b, float by) { return {b.x0 + by, b.y0 + by, b.x1 - by, b.y1 - by}; }

class ObjectPainter {
 public:
  // Commands go to `commands`; `out` is the list they will join (its texture passes).
  ObjectPainter(const SceneObject& o, const View& view, const UiStyle& st, const DrawList& out,
                std::vector<DrawCommand>& commands, std::vector<DrawCommand>& overlay, Placement placement,
                Vec2 shift)
      : o_(o), view_(view), st_(st), out_(out), cmds_(commands), overlay_(overlay),
        box_(box_of(o, view, st, placement, shift)) {}

  void paint() {
    const Sprite* sprite = o_.get<Sprite>();
    const Image* image = o_.get<Image>();
    const Button* button = o_.get<Button>();
    const bool pressed = on(button) && button->interactable && button->pressed;
    if (on(sprite) && !image) sprite_command(sprite->sprite, shaded(to_rgba8(sprite->color), pressed), 1);
    if (on(image) && image->texture)
      texture_view(*image);
    else if (on(image))
      sprite_command(image->sprite, shaded(to_rgba8(image->color), pressed),
                     std::clamp(image->fill_amount, 0.0f, 1.0f));
    if (on(button) && !sprite && !image)
      frame(shaded(button->interactable ? st_.button : st_.button_disabled, pressed));
    if (on(button) && button->interactable && button->hovered)
      cmds_.emplace_back(
          BoxCommand{inset(box_, -st_.hover_border_px), {0, 0, 0, 0}, st_.hover_border, st_.hover_border_px});
    if (const InputField* f = o_.get<InputField>(); on(f)) {
      field(f->focused ? f->shown_text() + st_.caret : f->shown_text(), sprite == nullptr);
      if (f->focused) cmds_.emplace_back(BoxCommand{box_, {0, 0, 0, 0}, st_.focus_border, 2});
    }
    if (const Dropdown* d = o_.get<Dropdown>(); on(d)) dropdown(*d, sprite == nullptr);
    if (const Slider* s = o_.get<Slider>(); on(s)) slider(*s);
    if (const TextLabel* t = o_.get<TextLabel>(); on(t))
      cmds_.emplace_back(TextCommand{box_, t->text, static_cast<float>(t->font_size), to_rgba8(t->color)});
  }

 private:
  void texture_view(const Image& image) {
    // The last pass drawn into the texture is what it holds when the UI is drawn.
    int pass = -1;
    for (size_t i = 0; i < out_.texture_passes.size(); ++i)
      if (out_.texture_passes[i].texture.get() == image.texture.get()) pass = static_cast<int>(i);
    cmds_.emplace_back(TextureViewCommand{box_, image.texture->id(), pass, to_rgba8(image.color)});
  }
  Rgba8 shaded(Rgba8 c, bool pressed) const {
    if (!pressed) return c;
    const float by = std::clamp(st_.pressed_shade, 0.0f, 1.0f);
    auto k = [by](uint8_t v) { return static_cast<uint8_t>(std::lround(v * by)); };
    return {k(c.r), k(c.g), k(c.b), c.a};
  }
  void sprite_command(const std::string& name, Rgba8 tint, float fill) {
    cmds_.emplace_back(SpriteCommand{quad_of(box_), name, tint, fill});
  }
  void frame(Rgba8 fill) { cmds_.emplace_back(BoxCommand{box_, fill, st_.border, 1}); }

  void field(const std::string& text, bool with_frame) {
    if (with_frame) frame(st_.field);
    cmds_.emplace_back(
        TextCommand{inset(box_, st_.padding_px), text, st_.control_font_px, st_.field_text, TextAlign::left, true});
  }

  void dropdown(const Dropdown& d, bool with_frame) {
    std::string shown = d.caption;
    if (shown.empty() && d.value() >= 0 && static_cast<size_t>(d.value()) < d.options.size())
      shown = d.options[d.value()];
    Box text_box = inset(box_, st_.padding_px);
    const float arrow = std::min(box_.height() * 0.4f, box_.width() * 0.25f);
    text_box.x1 -= arrow + st_.padding_px;
    field(shown, with_frame);
    std::get<TextCommand>(cmds_.back()).box = text_box;
    // A small downward triangle at the right end.
    Quad q;
    q.centre = {box_.x1 - st_.padding_px - arrow / 2, (box_.y0 + box_.y1) / 2};
    q.axis_y = {0, 1};  // local up points down the screen
    q.half_w = arrow / 2;
    q.half_h = arrow / 3;
    cmds_.emplace_back(SpriteCommand{q, "triangle", st_.border, 1});
    if (d.expanded()) options(d);
  }

  // The open list's rows, over everything: the chosen option in the accent colour.
  void options(const Dropdown& d) {
    const std::vector<Box> rows = UiLayer::option_boxes(box_, d.options.size(), view_);
    for (size_t i = 0; i < rows.size(); ++i) {
      const bool chosen = static_cast<int>(i) == d.value();
      overlay_.emplace_back(BoxCommand{rows[i], chosen ? st_.accent : st_.field, st_.border, 1});
      overlay_.emplace_back(TextCommand{inset(rows[i], st_.padding_px), d.options[i], st_.control_font_px,
                                        chosen ? st_.field : st_.field_text, TextAlign::left, true});
    }
  }

  void slider(const Slider& s) {
    const float span = s.max_value - s.min_value;
    float t = span != 0 ? (s.value() - s.min_value) / span : 0;
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0;
    const float mid = (box_.y0 + box_.y1) / 2, half = box_.height() / 6;
    const Box track{box_.x0, mid - half, box_.x1, mid + half};
    cmds_.emplace_back(BoxCommand{track, st_.track});
    cmds_.emplace_back(BoxCommand{{track.x0, track.y0, track.x0 + track.width() * t, track.y1}, st_.accent});
    Quad knob;
    knob.centre = {box_.x0 + box_.width() * t, mid};
    knob.half_w = knob.half_h = box_.height() / 2;
    cmds_.emplace_back(SpriteCommand{knob, "circle", st_.button, 1});
  }

  const SceneObject& o_;
  const View& view_;
  const UiStyle& st_;
  const DrawList& out_;
  std::vector<DrawCommand>& cmds_;
  std::vector<DrawCommand>& overlay_;
  Box box_;
};

// A world object is one that the world layer draws: a sprite that is not itself a control.
bool is_world_object(const SceneObject& o) { return on(o.get<Sprite>()) && !UiLayer::is_ui_object(o); }

// Controls in the world (fighters' names) and on the screen, gathered apart in one walk: the world's
// are drawn first, so no panel is ever covered by a fighter's name whatever the order of the roots.
struct UiCommands {
  std::vector<DrawCommand> world, screen, overlay;  // overlay: open drop-down lists, over everything
};

void visit(const SceneObject& o, const View& view, const UiStyle& st, const DrawList& out, UiCommands& cmds,
           Placement placement, Vec2 shift) {
  if (!o.active()) return;
  const bool ui = UiLayer::is_ui_object(o);
  const bool world_object = !ui && on(o.get<Sprite>());  // is_world_object, knowing `ui`
  if (placement == Placement::screen && !world_object) shift = shift_of(o, view, st, shift);
  // Controls in the world are only seen through a camera.
  if (ui && (placement == Placement::screen || view.sees_world()))
    ObjectPainter(o, view, st, out, placement == Placement::world ? cmds.world : cmds.screen, cmds.overlay, placement,
                  shift)
        .paint();
  if (world_object) placement = Placement::world;
  for (const Transform* child : o.transform().children())
    visit(child->object(), view, st, out, cmds, placement, shift);
}

// The roots in drawing order: objects that outlive scene loads (the ad dialogs, loading panels)
// were made before the current scene's, yet must cover it, so they go last.
std::vector<SceneObject*> roots_in_drawing_order(const Engine& engine) {
  std::vector<SceneObject*> roots = engine.roots();
  std::stable_partition(roots.begin(), roots.end(), [](const SceneObject* r) { return !r->persistent(); });
  return roots;
}

// Walks the UI objects in drawing order, keeping the last hit.
struct HitSearch {
  const View& view;
  const UiStyle& style;
  Point p;
  // The topmost hit among the world's controls and among the screen's: the screen's wins wherever
  // it has one, as it is drawn over the world's.
  struct Hit {
    bool found = false;
    SceneObject* control = nullptr;
    Box box{};
  } world, screen;

  static bool draws(const SceneObject& o) {
    return on(o.get<Sprite>()) || on(o.get<Image>()) || UiLayer::is_control(o);
  }
  void visit(SceneObject& o, Placement placement, SceneObject* control, Box control_box, Vec2 shift) {
    if (!o.active()) return;
    const bool ui = UiLayer::is_ui_object(o);
    if (placement == Placement::screen) shift = shift_of(o, view, style, shift);
    if (ui && (placement == Placement::screen || view.sees_world())) {
      const Box b = box_of(o, view, style, placement, shift);
      if (UiLayer::is_control(o)) {
        control = &o;
        control_box = b;
      }
      if (draws(o) && p.x >= b.x0 && p.x < b.x1 && p.y >= b.y0 && p.y < b.y1)
        (placement == Placement::world ? world : screen) = {true, control, control_box};
    }
    if (!ui && is_world_object(o)) placement = Placement::world;
    for (const Transform* child : o.transform().children())
      visit(child->object(), placement, control, control_box, shift);
  }
};

}  // namespace

bool UiLayer::is_control(const SceneObject& o) {
  // Button's interactable flag is not asked, so a greyed-out button still counts as a control.
  return on(o.get<Button>()) || on(o.get<Slider>()) || on(o.get<Dropdown>()) || on(o.get<InputField>());
}

SceneObject* UiLayer::control_at(const Engine& engine, const View& view, const UiStyle& style, Point p, Box* box) {
  const std::vector<SceneObject*> roots = roots_in_drawing_order(engine);
  HitSearch search{view, style, p};
  for (SceneObject* root : roots) search.visit(*root, Placement::screen, nullptr, {}, {});
  const HitSearch::Hit& hit = search.screen.found ? search.screen : search.world;
  if (box) *box = hit.box;
  return hit.control;
}

std::optional<Box> UiLayer::box_of(const Engine&, const View& view, const UiStyle& style, const SceneObject& object) {
  std::vector<const SceneObject*> chain;
  for (const Transform* t = &object.transform(); t; t = t->parent()) chain.push_back(&t->object());
  Placement placement = Placement::screen;
  Vec2 shift{};
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const SceneObject& o = **it;
    if (!o.active()) return std::nullopt;
    if (placement == Placement::screen) shift = shift_of(o, view, style, shift);
    const bool ui = is_ui_object(o);
    if (&o == &object) {
      if (!ui || (placement == Placement::world && !view.sees_world())) return std::nullopt;
      return render::box_of(o, view, style, placement, shift);
    }
    if (!ui && is_world_object(o)) placement = Placement::world;
  }
  return std::nullopt;
}

bool UiLayer::is_ui_object(const SceneObject& o) {
  for (const auto& b : o.behaviours()) {
    const Behaviour* p = b.get();
    // Disabled behaviours count too: an object whose label is switched off is still a UI object,
    // and its sprite does not turn into a world object. Derived classes match as well.
    if (dynamic_cast<const TextLabel*>(p) || dynamic_cast<const Image*>(p) || dynamic_cast<const Button*>(p) ||
        dynamic_cast<const Slider*>(p) || dynamic_cast<const Dropdown*>(p) || dynamic_cast<const InputField*>(p) ||
        dynamic_cast<const Panel*>(p))
      return true;
  }
  return false;
}

void UiLayer::append(const Engine& engine, const View& view, const UiStyle& style, DrawList& out) {
  UiCommands cmds;
  for (const SceneObject* root : roots_in_drawing_order(engine))
    visit(*root, view, style, out, cmds, Placement::screen, {});
  out.commands.reserve(out.commands.size() + cmds.world.size() + cmds.screen.size() + cmds.overlay.size());
  std::move(cmds.world.begin(), cmds.world.end(), std::back_inserter(out.commands));
  std::move(cmds.screen.begin(), cmds.screen.end(), std::back_inserter(out.commands));
  std::move(cmds.overlay.begin(), cmds.overlay.end(), std::back_inserter(out.commands));
}

namespace {
void gather_open_lists(SceneObject& o, std::vector<SceneObject*>& out) {
  if (!o.active()) return;
  if (const Dropdown* d = o.get<Dropdown>(); on(d) && d->expanded()) out.push_back(&o);
  for (const Transform* child : o.transform().children()) gather_open_lists(child->object(), out);
}
}  // namespace

std::vector<SceneObject*> UiLayer::open_lists(const Engine& engine) {
  std::vector<SceneObject*> out;
  for (SceneObject* root : roots_in_drawing_order(engine)) gather_open_lists(*root, out);
  return out;
}

std::vector<Box> UiLayer::option_boxes(const Box& list_box, size_t count, const View& view) {
  const float h = list_box.height();
  // Raster rows grow downwards; a list that would leave the screen below opens upwards.
  const bool below = list_box.y1 + h * static_cast<float>(count) <= static_cast<float>(view.height());
  std::vector<Box> rows;
  rows.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const float k = static_cast<float>(i);
    const float y0 = below ? list_box.y1 + h * k : list_box.y0 - h * (k + 1);
    rows.push_back({list_box.x0, y0, list_box.x1, y0 + h});
  }
  return rows;
}

UiLayer::OptionHit UiLayer::option_at(const Engine& engine, const View& view, const UiStyle& style, Point p) {
  OptionHit hit;
  for (SceneObject* list : open_lists(engine)) {
    const std::optional<Box> box = box_of(engine, view, style, *list);
    if (!box) continue;
    const std::vector<Box> rows = option_boxes(*box, list->get<Dropdown>()->options.size(), view);
    for (size_t i = 0; i < rows.size(); ++i)
      if (p.x >= rows[i].x0 && p.x < rows[i].x1 && p.y >= rows[i].y0 && p.y < rows[i].y1) hit = {list, static_cast<int>(i)};
  }
  return hit;
}

}  // namespace rf::render
