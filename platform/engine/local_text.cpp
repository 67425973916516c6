#include "local_text.h"

#include "engine.h"
#include "ui_controls.h"
#include "ui_text.h"

namespace rf {

void LocalText::on_frame() {
  const UiText* table = ui_text(engine());
  if (table && table->revision() != shown_revision_) apply();
}

void LocalText::apply() {
  const UiText* table = ui_text(engine());
  shown_revision_ = table ? table->revision() : 0;
  if (TextLabel* label = object().get<TextLabel>()) label->text = tr(engine(), key);
}

}  // namespace rf
