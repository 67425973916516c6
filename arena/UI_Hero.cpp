#include "arena/UI_Hero.h"

#include "arena/Player_Control.h"
#include "platform/engine/engine.h"

namespace rf {

UI_Hero* UI_Hero::In(const Engine& engine) { return engine.singletons().get<UI_Hero>(); }

void UI_Hero::on_create() { engine().singletons().set(this); }

void UI_Hero::on_destroy() { engine().singletons().clear(this); }

}  // namespace rf
