#pragma once
// What the board's status label says for each turn state, in the interface's language: a few
// words for the player, while the state keeps its own name in the controller.
#include <string>
#include <string_view>

namespace rf {

class Engine;
class TextLabel;

// The caption of `state`; a state the table does not know is shown by its own name.
std::string status_caption(const Engine& engine, std::string_view state);
// Writes the caption of `state` into `label` when it says something else (nothing without one).
void show_status(const Engine& engine, TextLabel* label, std::string_view state);

}  // namespace rf
