/*
 * Takes a handle to its own object, then deactivates it through that handle unless the platform is
 * OPPO.
 */
#include "arena/plat.h"

#include "data/AdPrompts.h"

namespace rf {

void plat::on_start() {
  thisGameObject = object().ref();
  if (ad_prompts(engine()).CurrentPlatform() == platformName::OPPO) return;
  if (SceneObject* o = thisGameObject.get()) o->set_active(false);
  engine().log().info("成功设置");
}

}  // namespace rf
