#pragma once
// What a bullet hit on this peer's copy leaves behind as evidence for the two requests other peers
// make about it: the victim remembers the player whose fighter shot it (a bot's transfer rule hands
// the bot only to such a player), and the shooter remembers the victim by the player deciding for
// it (an "AddScore" from that player then counts, once per victim, whichever of the two came first). Every copy records, the
// deciding one included: that is where the requests are answered.
#include "platform/roomlogic/wire_types.h"

namespace rf {

class Engine;
class RecentHits;
class SceneObject;
namespace room {
class NetworkView;
class RoomClient;
}  // namespace room

// The player that decides for `view` here: its owner, or the master client for a room-owned object.
room::ActorId deciding_actor(const room::RoomClient& rc, const room::NetworkView& view);

// A bullet of `shooter` hit `victim` (whose own record is `hit_by`) on this peer. Nothing for
// objects that are not networked, or a shooter that is gone.
void note_bullet_hit(Engine& engine, const SceneObject& victim, RecentHits& hit_by, const SceneObject* shooter);

// The farthest a bullet reaches from its fighter: the fastest (75 units/s) for its 2 s, from the
// outermost ring place.
constexpr float kHandOverReach = 170;

// A bot's or a bot's unit's transfer rule: whether `requester` may take `view` over, that is, whether
// its fighters' bullets hit the object here within the window, or (as this copy runs no fire of
// rings far from its camera) one of its fighters is firing within kHandOverReach of it. The answer
// goes to the debug log.
bool hand_over_allowed(Engine& engine, const RecentHits& hit_by, const room::NetworkView& view, room::ActorId requester);

// Whether `sender` may reward `shooter` with a kill: the local peer itself always (its own
// decision, and offline everything is), another player only with an unused hit of `shooter`'s
// bullets on an object that player decides for. Consumes that hit.
bool kill_evidence(Engine& engine, RecentHits& shooter_hits, room::ActorId sender);

}  // namespace rf
