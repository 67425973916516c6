#pragma once
// The seam between bots and the match outcome: a bot destroyed by the local player's heroes is
// counted here, on the peer that decides the bot's death. The match-outcome controller implements
// this, registers itself in the engine's singletons when it is created
// (`engine.singletons().set<PlayerKillCounter>(this)`) and clears itself when it goes
// (`engine.singletons().clear<PlayerKillCounter>(this)`). With none registered a kill is not counted.
#include "platform/engine/engine.h"

namespace rf {

class PlayerKillCounter {
 public:
  virtual ~PlayerKillCounter() = default;
  // One more bot destroyed by a bullet of the local player's heroes.
  virtual void count_player_kill() = 0;

  static PlayerKillCounter* In(const Engine& engine) { return engine.singletons().get<PlayerKillCounter>(); }
};

}  // namespace rf
