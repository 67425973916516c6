#include "arena/Translate.h"

#include "platform/engine/ui_text.h"

namespace rf {

void Translate::apply(TextLabel& label, const std::string& shown) {
  if (label.text.find(kStateName) != std::string::npos) label.text = shown;
}

void Translate::on_create() { text = object().get<TextLabel>(); }

void Translate::on_after_frame() {
  if (text && text->text.find(kStateName) != std::string::npos)
    apply(*text, tr(engine(), "arena.scoreboard.generating_enemies"));
}

}  // namespace rf
