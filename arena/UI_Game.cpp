/*
 * Registers itself with the engine's singletons at creation and clears the entry when destroyed;
 * In() just looks it up.
 */
#include "arena/UI_Game.h"

#include "platform/engine/engine.h"

namespace rf {

UI_Game* UI_Game::In(const Engine& engine) { return engine.singletons().get<UI_Game>(); }

void UI_Game::on_create() { engine().singletons().set(this); }

void UI_Game::on_destroy() { engine().singletons().clear(this); }

}  // namespace rf
