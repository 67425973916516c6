/*
 * Logs the end of the game and requests an ad.
 */
#include "arena/GameOver.h"

#include "data/AdPrompts.h"
#include "platform/engine/engine.h"

namespace rf {

void GameOver::on_enable() {
  engine().log().info("游戏结束");
  ad_prompts(engine()).ADShowChaPing();
}

}  // namespace rf
