#include "arena/UI_DelHero.h"

#include "arena/Player_Control.h"
#include "arena/UI_Hero.h"
#include "arena/hero_picture.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_controls.h"
#include "platform/engine/ui_layout.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {
namespace {

// Null when there is no HUD or its avatar slot is empty.
Player_Control* local_avatar(const Engine& engine) {
  const UI_Hero* hud = UI_Hero::In(engine);
  return hud ? hud->player.get() : nullptr;
}

}  // namespace

UI_DelHero* UI_DelHero::In(const Engine& engine) { return engine.singletons().get<UI_DelHero>(); }

void UI_DelHero::on_create() {
  engine().singletons().set(this);
  expose("Show", [this] { object().set_active(true); });
  expose("Hide", [this] { object().set_active(false); });
}

void UI_DelHero::on_destroy() { engine().singletons().clear(this); }

void UI_DelHero::clear_entries() {
  SceneObject* list = tac_hero.get();
  if (!list) return;
  // Out of the list at once, so neither a click nor the layout finds an old entry this frame.
  const std::vector<Transform*> old = list->transform().children();
  // Walks the copy, because set_parent takes each entry out of the list's own children during the
  // loop.
  for (Transform* t : old) {
    t->object().set_active(false);
    t->set_parent(nullptr, false);
    engine().destroy(&t->object());
  }
}

void UI_DelHero::loadHero() {
  clear_entries();
  SceneObject* list = tac_hero.get();
  const Player_Control* avatar = local_avatar(engine());
  const Transform* container = avatar ? avatar->hero_container() : nullptr;
  // The old entries are already cleared by now, so without an avatar the panel is left empty.
  if (!list || !container) return;
  const int n = static_cast<int>(container->child_count());
  for (int i = 0; i < n; ++i) add_entry(container->child(static_cast<size_t>(i))->object(), i, n);
  if (GridLayout* grid = list->get<GridLayout>()) grid->arrange();
}

void UI_DelHero::add_entry(SceneObject& unit, int num, int numMax) {
  SceneObject* made = engine().spawn(kEntryTemplate);
  if (!made) return;
  // tac_hero is used unchecked: loadHero, which calls this, has already made sure that it exists.
  made->transform().set_parent(&tac_hero.get()->transform(), false);
  if (Transform* first = made->transform().child(0))
    if (Image* img = first->object().get<Image>()) img->sprite = unit_picture(unit);
  // The listener holds a Ref instead of `this`, so a click that comes after the panel is gone does
  // nothing.
  if (Button* b = made->get<Button>())
    b->add_listener([panel = Ref<UI_DelHero>(this), num, numMax] {
      if (UI_DelHero* p = panel.get()) p->delHero(num, numMax);
    });
}

void UI_DelHero::delHero(int num, int numMax) {
  const Player_Control* avatar = local_avatar(engine());
  const Transform* container = avatar ? avatar->hero_container() : nullptr;
  if (!container || static_cast<size_t>(numMax) != container->child_count() || num < 0 || num >= numMax) {
    loadHero();  // stale: the avatar's heroes changed since the list was built
    return;
  }
  SceneObject& unit = container->child(static_cast<size_t>(num))->object();
  if (unit.marked_for_destroy()) {  // removed by an earlier click this frame
    loadHero();
    return;
  }
  room::RoomClient* rc = room();
  if (room::NetworkView* v = unit.get<room::NetworkView>(); rc && v)
    rc->destroy(*v);
  else
    engine().destroy(&unit);
  after("loadHero", kReloadSeconds, [this] { loadHero(); });
}

}  // namespace rf
