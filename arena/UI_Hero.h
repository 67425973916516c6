#pragma once
// The in-match HUD's registry: the slots other arena behaviours touch. The local avatar stores
// itself in `player` and shows `panel_end` when it dies; the exit award reads `txt_score`.
// The roster, labels and actions of the HUD build on this class.
#include "platform/engine/behaviour.h"
#include "platform/engine/ui_controls.h"

namespace rf {

class Player_Control;

class UI_Hero : public Behaviour {
 public:
  static UI_Hero* In(const Engine& engine);

  Ref<Player_Control> player;  // the local avatar; absent until it exists and once it is gone
  ObjectRef panel_end;         // the end-of-life panel, hidden until the local avatar dies
  Ref<TextLabel> txt_score;

  void on_create() override;
  void on_destroy() override;
};

}  // namespace rf
