#pragma once
// The engine side of the ad bridge: the host's messages reach behaviours on the scene object
// they name, on the main thread, before each frame (like the room service's events).
#include <string_view>

#include "platform/engine/engine.h"

namespace rf::ads {

// A behaviour the host may address through its object's name.
class HostMessageReceiver {
 public:
  virtual ~HostMessageReceiver() = default;
  // False when `method` is not one this receiver answers.
  virtual bool on_host_message(std::string_view method, std::string_view argument) = 0;
};

// Hands each due message of the bridge in the engine's singletons (`AdBridge`) to the receivers
// on the active root objects of that name that are not being destroyed. A message that no
// receiver takes is dropped with a warning in the log.
void deliver_host_messages(Engine& engine);

class HostMessageDelivery : public EngineModule {
 public:
  void before_frame(Engine& engine) override { deliver_host_messages(engine); }
};

}  // namespace rf::ads
