#pragma once
// How long the game waits on the room service before it says so, and how its background retries
// back off: one table, read by the lobby's connection wait and the game's room watch. A run or a
// test may put its own into the engine's singletons; without one the defaults hold.
#include "platform/engine/engine.h"

namespace rf {

struct FlowSettings {
  float connect_wait_seconds = 10;  // not in the lobby (or a room) by then: say why and offer a way on
  float retry_first_seconds = 2;    // the first background retry after a failed connection
  float retry_max_seconds = 30;     // later retries double the wait, up to this
};

inline FlowSettings flow_settings(const Engine& engine) {
  const FlowSettings* own = engine.singletons().get<FlowSettings>();
  return own ? *own : FlowSettings{};
}

}  // namespace rf
