#include "window_input.h"

#include <algorithm>

#include "key_map.h"
#include "platform/engine/engine.h"
#include "platform/engine/quit_request.h"
#include "platform/engine/ui_controls.h"
#include "platform/render/ui_layer.h"
#include "platform/render/utf8.h"
#include "platform/render/view.h"

namespace rf::window {
namespace {

render::Point raster_of(const render::View& view, Vec2 screen) { return view.screen_to_raster(screen); }

// Drops the last UTF-8 character.
void drop_last_character(std::string& s) {
  // Pops bytes until one is not a continuation byte (10xxxxxx): for é, stored as C3 A9, it drops
  // A9, goes on, drops C3 and stops.
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

// Fingers are kept apart from the mouse: the sticks know the mouse as kMouse and a finger by its
// own (non-negative) id.
int stick_pointer(const InputEvent& e) {
  return e.pointer_kind == PointerKind::mouse ? TouchSticks::kMouse : (e.pointer & 0x7FFFFFFF);
}

}  // namespace

void WindowInput::handle(const InputEvent& e, Engine& engine, const UiScale& scale) {
  using Kind = InputEvent::Kind;
  const bool mouse = e.pointer_kind == PointerKind::mouse;
  const int pointer = stick_pointer(e);
  const Vec2 p = scale.window_to_screen(e.position);
  switch (e.kind) {
    case Kind::quit: quit_ = true; break;
    case Kind::pointer_leave: clear_hover(); break;  // the pointer left: nothing is under it
    case Kind::focus_lost: release_everything(engine); break;
    case Kind::key_down: key(e, engine, true); break;
    case Kind::key_up: key(e, engine, false); break;
    case Kind::text:
      if (InputField* f = editing_.get() ? editing_.get()->get<InputField>() : nullptr) f->set_text(f->text() + e.text);
      break;
    case Kind::pointer_move:
      if (mouse) engine.input().set_mouse_position(p);
      drag(engine, pointer, p, scale);
      if (mouse) hover(engine, p);
      break;
    case Kind::pointer_down:
      if (mouse && e.button != MouseButton::left) break;
      press(engine, pointer, p, scale);
      break;
    case Kind::pointer_up:
    case Kind::pointer_cancel:
      if (mouse && e.button != MouseButton::left) break;
      release(engine, pointer, p, e.kind == Kind::pointer_up);
      break;
  }
}

void WindowInput::release_everything(Engine& engine) {
  Input& in = engine.input();
#define RF_RELEASE_KEY(name, value) \
  if (in.key(KeyCode::name)) in.release_key(KeyCode::name);
  RF_KEY_CODES(RF_RELEASE_KEY)
#undef RF_RELEASE_KEY
  sticks_.release_all();
  sliding_ = {};
  firing_ = false;
  if (Button* b = pressing_.get() ? pressing_.get()->get<Button>() : nullptr) b->pressed = false;
  pressing_ = {};
}

void WindowInput::key(const InputEvent& e, Engine& engine, bool down) {
  const KeyCode k = e.key;
  if (editing_.get()) {
    // The field has the keyboard: nothing reaches the game until the edit ends.
    if (!down) return;
    InputField* f = editing_.get()->get<InputField>();
    if (k == KeyCode::Backspace && f) {
      std::string t = f->text();
      drop_last_character(t);
      f->set_text(std::move(t));
    } else if (k == KeyCode::Return || k == KeyCode::Escape) {
      end_edit(true);
    }
    return;
  }
  // Escape first closes an open drop-down list.
  if (down && k == KeyCode::Escape && close_open_lists(engine)) return;
  // A scene that asks before quitting gets Escape as an ordinary key.
  if (down && k == KeyCode::Escape && !quit_guarded(engine)) {
    quit_ = true;
    return;
  }
  if (k == KeyCode::None) return;
  if (down && !e.repeat) engine.input().press_key(k);
  if (!down) engine.input().release_key(k);
}

SceneObject* WindowInput::control_at(Engine& engine, Vec2 screen, render::Box* box) const {
  const render::View view = render::View::of(engine.main_camera(), settings_);
  return render::UiLayer::control_at(engine, view, settings_.ui, raster_of(view, screen), box);
}

void WindowInput::clear_hover() {
  if (SceneObject* before = hovered_.get())
    if (Button* b = before->get<Button>()) b->hovered = false;
  hovered_ = {};
}

void WindowInput::hover(Engine& engine, Vec2 screen) {
  SceneObject* control = control_at(engine, screen);
  Button* b = control ? control->get<Button>() : nullptr;
  SceneObject* now = b && b->enabled() ? control : nullptr;
  if (hovered_.get() != now) clear_hover();
  if (!now) return;
  hovered_ = now->ref();
  b->hovered = true;
}

void WindowInput::press(Engine& engine, int pointer, Vec2 screen, const UiScale& scale) {
  if (pointer == TouchSticks::kMouse) engine.input().set_mouse_position(screen);
  if (sticks_.press(pointer, screen, scale.screen_size())) return;
  const render::View view = render::View::of(engine.main_camera(), settings_);
  const render::Point raster = raster_of(view, screen);
  // An open list takes the press: an option is picked, anywhere else (the list itself included) closes it.
  if (const render::UiLayer::OptionHit hit = render::UiLayer::option_at(engine, view, settings_.ui, raster); hit.list) {
    if (editing_.get()) end_edit(true);
    hit.list->get<Dropdown>()->pick(hit.index);
    return;
  }
  if (close_open_lists(engine)) return;
  render::Box box;
  SceneObject* control = render::UiLayer::control_at(engine, view, settings_.ui, raster, &box);
  if (editing_.get() && editing_.get() != control) end_edit(true);
  if (control && work_control(engine, *control, box, raster)) {
    if (control->get<Slider>()) sliding_pointer_ = pointer;
    if (control->get<Button>()) pressing_pointer_ = pointer;
    return;
  }
  if (pointer == TouchSticks::kMouse) firing_ = true;
}

void WindowInput::drag(Engine&, int pointer, Vec2 screen, const UiScale& scale) {
  if (sticks_.move(pointer, screen, scale.screen_size())) return;
  if (SceneObject* s = sliding_.get(); s && pointer == sliding_pointer_) {
    // The slider's box is where it was when grabbed; the list's raster is the screen flipped.
    slide(*s, {screen.x, scale.screen_size().y - screen.y});
  }
}

void WindowInput::release(Engine& engine, int pointer, Vec2 screen, bool click) {
  sticks_.release(pointer);
  if (pointer == sliding_pointer_) sliding_ = {};
  if (pointer == TouchSticks::kMouse) firing_ = false;
  if (pointer != pressing_pointer_) return;
  SceneObject* pressed = pressing_.get();
  pressing_ = {};
  Button* b = pressed ? pressed->get<Button>() : nullptr;
  if (!b) return;
  b->pressed = false;
  // Only a release over the button it began on clicks: a press dragged off is taken back.
  if (click && control_at(engine, screen) == pressed) b->click();
}

bool WindowInput::work_control(Engine&, SceneObject& o, const render::Box& box, render::Point raster) {
  if (Button* b = o.get<Button>(); b && b->enabled()) {
    if (Button* before = pressing_.get() ? pressing_.get()->get<Button>() : nullptr) before->pressed = false;
    if (b->interactable) {
      b->pressed = true;
      pressing_ = o.ref();
    }
    return true;
  }
  if (Slider* s = o.get<Slider>(); s && s->enabled()) {
    sliding_ = o.ref();
    sliding_box_ = box;
    slide(o, raster);
    return true;
  }
  if (Dropdown* d = o.get<Dropdown>(); d && d->enabled()) {
    d->open();
    return true;
  }
  if (InputField* f = o.get<InputField>(); f && f->enabled()) {
    editing_ = o.ref();
    f->focused = true;
    if (text_input_) text_input_(true);
    return true;
  }
  return false;
}

bool WindowInput::close_open_lists(Engine& engine) {
  const std::vector<SceneObject*> open = render::UiLayer::open_lists(engine);
  for (SceneObject* list : open) list->get<Dropdown>()->close();
  return !open.empty();
}

void WindowInput::slide(SceneObject& o, render::Point raster) {
  Slider* s = o.get<Slider>();
  if (!s || !(sliding_box_.width() > 0)) return;
  // A box starting at x0 = 100 and 200 wide, pressed at 150, gives t = 0.25; a range of 0 to 10
  // then yields 2.5.
  const float t = std::clamp((raster.x - sliding_box_.x0) / sliding_box_.width(), 0.0f, 1.0f);
  s->set_value(s->min_value + t * (s->max_value - s->min_value));
}

void WindowInput::end_edit(bool submit) {
  SceneObject* o = editing_.get();
  editing_ = {};
  if (text_input_) text_input_(false);
  if (InputField* f = o ? o->get<InputField>() : nullptr) f->focused = false;
  if (!o || !submit) return;
  if (InputField* f = o->get<InputField>()) f->submit(f->text());
}

void WindowInput::before_step(Engine& engine) {
  Input& in = engine.input();
  const Vec2 axes = keyboard_axes(in);
  if (!names_.horizontal.empty()) in.set_axis(names_.horizontal, axes.x);
  if (!names_.vertical.empty()) in.set_axis(names_.vertical, axes.y);
  if (!names_.fire.empty()) in.set_button(names_.fire, firing_);
  sticks_.refresh(engine);
  sticks_.write(in);
}

}  // namespace rf::window
