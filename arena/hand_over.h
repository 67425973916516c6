#pragma once
// Handing a bot, or a bot's hero unit, to whoever shot it: a peer that sees the object hit while it
// does not decide for it asks the room service for it when the shooter is its own player's; the
// object's owner agrees by the rule the object set (bots and bots' units only).
// This is the one place that asks. A request is skipped when the shooter has no owning player (a
// bot the room still owns, or a shooter that is gone), when the shooter is another peer's, when
// that player owns the object already, and when the same request went out less than kRetry seconds
// ago, so a burst of bullets asks once.
#include "platform/roomlogic/wire_types.h"

namespace rf {

class SceneObject;
namespace room {
class NetworkView;
class RoomClient;
}  // namespace room

class HandOver {
 public:
  static constexpr double kRetry = 0.5;  // seconds before the same request goes out again

  // True when a request was sent. `now` is the game clock.
  bool request(room::RoomClient& rc, room::NetworkView& object, const SceneObject* shooter, double now);
  // Every frame on a copy this peer does not decide for: the owner agrees only once its own copy
  // saw the hit, which may come after the request did, so an unanswered request goes out once
  // more kRetry later, without another hit. True when it was sent.
  bool follow_up(room::RoomClient& rc, room::NetworkView& object, double now);

 private:
  room::ActorId asked_for_ = 0;
  double asked_at_ = 0;
  bool follow_up_due_ = false;
};

}  // namespace rf
