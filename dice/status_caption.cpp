#include "dice/status_caption.h"

#include <array>
#include <utility>

#include "dice/Control_Game.h"
#include "platform/engine/ui_controls.h"

namespace rf {

std::string status_caption(std::string_view state) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kWords{{
      {Control_Game::kStart, "Get ready"},
      {Control_Game::kRoll, "Your roll"},
      {Control_Game::kRolled, "Dice falling"},
      {Control_Game::kShow, "Tap a die to change it"},
      {Control_Game::kWalk, "Moving"},
  }};
  for (const auto& [name, words] : kWords)
    if (state == name) return std::string(name) + " · " + std::string(words);
  return std::string(state);
}

void show_status(TextLabel* label, std::string_view state) {
  if (!label) return;
  std::string caption = status_caption(state);
  if (label->text != caption) label->text = std::move(caption);
}

}  // namespace rf
