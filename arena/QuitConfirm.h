#pragma once
// Escape in a match asks before the game quits: a small panel with "quit" and "stay". While this
// behaviour lives it guards quitting (platform/engine/quit_request.h), so the window hands Escape to
// the game instead of quitting at once. Escape opens the panel and, while it shows, closes it again;
// Y quits, N or Escape stays; the panel's buttons call `Quit` and `Stay`. The match runs on under it.
#include "platform/engine/behaviour.h"
#include "platform/engine/quit_request.h"

namespace rf {

class QuitConfirm : public Behaviour, public QuitGuard {
 public:
  ObjectRef panel;  // hidden until Escape

  bool asking() const;
  void Ask();
  void Quit();
  void Stay();

  void on_create() override;
  void on_frame() override;
  void on_destroy() override;
};

}  // namespace rf
