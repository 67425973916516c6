/*
 * Replaces the label's whole text on a match; the shown text lacks the state name, so later frames
 * leave it alone.
 */
#include "arena/Translate.h"

namespace rf {

void Translate::apply(TextLabel& label) {
  if (label.text.find(kStateName) != std::string::npos) label.text = kShown;
}

void Translate::on_create() { text = object().get<TextLabel>(); }

void Translate::on_after_frame() {
  if (text) apply(*text);
}

}  // namespace rf
