#include "dice/status_caption.h"

#include <utility>

#include "dice/Control_Game.h"
#include "platform/engine/ui_controls.h"
#include "platform/engine/ui_text.h"

namespace rf {

std::string status_caption(const Engine& engine, std::string_view state) {
  if (state == Control_Game::kStart) return tr(engine, "dice.status.start");
  if (state == Control_Game::kRoll) return tr(engine, "dice.status.roll");
  if (state == Control_Game::kRolled) return tr(engine, "dice.status.rolled");
  if (state == Control_Game::kShow) return tr(engine, "dice.status.show");
  if (state == Control_Game::kWalk) return tr(engine, "dice.status.walk");
  return std::string(state);
}

void show_status(const Engine& engine, TextLabel* label, std::string_view state) {
  if (!label) return;
  std::string caption = status_caption(engine, state);
  if (label->text != caption) label->text = std::move(caption);
}

}  // namespace rf
