#pragma once
// The bridge to the activity that hosts the game on a phone. The game asks for ads by the host
// method's name (with at most one text argument), reads the host class's static text fields, and
// hears back through messages the host addresses to a scene object by name. Engine-free.
//
// Calls never fail towards the game: a missing host, an unknown method or a host that throws are
// all swallowed by the bridge, and the game relies on no result. The only answers are messages.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rf::ads {

// One call of a host method, as the host saw it.
struct HostCall {
  std::string method;
  std::optional<std::string> argument;

  bool operator==(const HostCall&) const = default;
};

// A message from the host: call `method(argument)` on the scene object named `object`.
struct HostMessage {
  std::string object;
  std::string method;
  std::string argument;
};

class AdBridge {
 public:
  virtual ~AdBridge() = default;

  // Calls the host activity's method; any failure is ignored.
  virtual void call(const HostCall& call) noexcept = 0;
  // The host activity class's static text field; empty when there is no host or no such field.
  virtual std::optional<std::string> static_text(std::string_view field) noexcept = 0;
  // Moves the messages due at `real_seconds` (the engine's unscaled time) into `out`, oldest first.
  // Called on the main thread before each frame.
  virtual void take_messages(double real_seconds, std::vector<HostMessage>& out) = 0;
};

}  // namespace rf::ads
