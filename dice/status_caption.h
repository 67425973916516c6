#pragma once
// What the board's status label says for each turn state: the state's own name, then a few words
// for a player who does not read it, in the way the roll button reads "ทอยเต๋า Roll".
#include <string>
#include <string_view>

namespace rf {

class TextLabel;

std::string status_caption(std::string_view state);
// Writes the caption of `state` into `label` when it says something else (nothing without one).
void show_status(TextLabel* label, std::string_view state);

}  // namespace rf
