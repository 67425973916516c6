#include "arena/hit_evidence.h"

#include <string>

#include "arena/Collector.h"
#include "arena/recent_hits.h"
#include "platform/engine/engine.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {

room::ActorId deciding_actor(const room::RoomClient& rc, const room::NetworkView& view) {
  if (view.owner() != 0) return view.owner();
  for (const room::Player& p : rc.players())
    if (p.is_master) return p.actor;
  return 0;
}

void note_bullet_hit(Engine& engine, const SceneObject& victim, RecentHits& hit_by, const SceneObject* shooter) {
  const room::RoomClient* rc = engine.module<room::RoomClient>();
  const room::NetworkView* hit = victim.get<room::NetworkView>();
  const room::NetworkView* by = shooter ? shooter->get<room::NetworkView>() : nullptr;
  if (!rc || !hit || !by) return;
  // Real time, as the requests that read it arrive in real time.
  const double now = engine.clock().unscaled_time();
  if (by->owner() != 0) hit_by.record(by->owner(), 0, now);
  if (Collector* c = shooter->get<Collector>()) c->hit_landed(deciding_actor(*rc, *hit), hit->id());
}

namespace {

// A fighter of `requester`'s firing within a bullet's reach of `view` on this copy. Copies of rings
// far from this peer's camera do not fire here, so their bullets are never seen to hit.
bool firing_within_reach(Engine& engine, const room::NetworkView& view, room::ActorId requester) {
  const Vec3 at = view.transform().position();
  bool found = false;
  engine.for_each_behaviour([&](Behaviour& b) {
    const auto* c = dynamic_cast<const Collector*>(&b);
    const room::NetworkView* v = c ? c->view() : nullptr;
    if (found || !v || v->owner() != requester || c->object().marked_for_destroy() || !c->firing()) return;
    found = planar_distance(c->transform().position(), at) <= kHandOverReach;
  });
  return found;
}

}  // namespace

bool hand_over_allowed(Engine& engine, const RecentHits& hit_by, const room::NetworkView& view, room::ActorId requester) {
  const bool hit = hit_by.seen(requester, engine.clock().unscaled_time()) || firing_within_reach(engine, view, requester);
  engine.log().info("hand-over of " + std::to_string(view.id()) + " to player " + std::to_string(requester) +
                    (hit ? ": granted" : ": refused, no hit of theirs seen"));
  return hit;
}

bool kill_evidence(Engine& engine, RecentHits& shooter_hits, room::ActorId sender) {
  const room::RoomClient* rc = engine.module<room::RoomClient>();
  if (!rc || sender == 0 || sender == rc->local_actor()) return true;
  return shooter_hits.take(sender, engine.clock().unscaled_time()) != 0;
}

}  // namespace rf
