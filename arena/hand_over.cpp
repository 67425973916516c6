#include "arena/hand_over.h"

#include "platform/engine/scene_object.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {

bool HandOver::request(room::RoomClient& rc, room::NetworkView& object, const SceneObject* shooter, double now) {
  const room::NetworkView* by = shooter && !shooter->marked_for_destroy() ? shooter->get<room::NetworkView>() : nullptr;
  const room::ActorId to = by ? by->owner() : 0;
  // The room hands an object over only to the player that asks for itself, so only the shooter's
  // own peer asks; the object's owner then agrees by the rule it set.
  if (to == 0 || to == object.owner() || to != rc.local_actor()) return false;
  if (to == asked_for_ && now - asked_at_ < kRetry) return false;
  asked_for_ = to;
  asked_at_ = now;
  follow_up_due_ = true;
  rc.request_ownership(object);
  return true;
}

bool HandOver::follow_up(room::RoomClient& rc, room::NetworkView& object, double now) {
  if (!follow_up_due_ || now - asked_at_ < kRetry) return false;
  follow_up_due_ = false;
  if (asked_for_ != rc.local_actor() || asked_for_ == object.owner()) return false;
  asked_at_ = now;
  rc.request_ownership(object);
  return true;
}

}  // namespace rf
