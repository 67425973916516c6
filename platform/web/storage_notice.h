#pragma once
// Tells the player once, in the interface's language, that the browser does not keep the profile
// (platform/web/browser_profile.h): a bar over the page, beside the game's picture, which stays
// until clicked away, and the same words on the console. The page's half (profile_store.js) shows
// it whenever the trouble comes, also after the run's last frame; this module keeps the page's
// copy of the two texts in the interface's language. Play goes on either way.
#include "platform/engine/engine_module.h"

namespace rf::web {

class StorageNotice : public EngineModule {
 public:
  void before_frame(Engine& engine) override;

  // Hands the texts to the page now (at set-up, so a refusal known before the first frame is told).
  static void hand_texts(const Engine& engine);

 private:
  unsigned revision_ = ~0u;  // of the text table when the texts were last handed over
};

}  // namespace rf::web
