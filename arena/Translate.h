#pragma once
// Rewrites one connection-state text on its own label: while the label's text mentions
// "ConnectedToMaster" (the room service has reached its master server, as the scoreboard's first
// row prints it outside a room), the whole text reads "正在生成敌人" (generating enemies), in the
// interface's language.
#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/ui_controls.h"

namespace rf {

class Translate : public Behaviour {
 public:
  static constexpr const char* kStateName = "ConnectedToMaster";

  TextLabel* text = nullptr;  // the label on this object, taken at creation

  // `label` with the rule applied, `shown` being the text that replaces the state's.
  static void apply(TextLabel& label, const std::string& shown);

  void on_create() override;
  // After all per-frame work, so a text written by a routine this frame is never drawn raw.
  void on_after_frame() override;
};

}  // namespace rf
