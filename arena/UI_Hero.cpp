#include "arena/UI_Hero.h"

#include "arena/Player_Control.h"
#include "arena/SceneInstance.h"

namespace rf {

UI_Hero* UI_Hero::In(const Engine& engine) { return SceneInstance<UI_Hero>::in(engine); }

void UI_Hero::on_create() { SceneInstance<UI_Hero>::set(this); }

void UI_Hero::on_destroy() { SceneInstance<UI_Hero>::clear(this); }

}  // namespace rf
