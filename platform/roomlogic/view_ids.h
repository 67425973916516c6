#pragma once
// Ranges of network identity numbers.
//   1..99        scene views: fixed in a scene, exist on every peer without instantiation, owned by the room
//   100..999     room-owned instantiations, chosen by the master client
//   A*1000+1 .. A*1000+999   objects created by player A, chosen by A so that instantiation returns at once
#include <cstdint>

#include "wire_types.h"

namespace rf::room::view_ids {

constexpr ViewId kPerActor = 1000;
constexpr ViewId kSceneMin = 1;
constexpr ViewId kSceneMax = 99;
constexpr ViewId kRoomMin = 100;
constexpr ViewId kRoomMax = 999;
// Keeps A*1000+999 inside int32 with room to spare.
constexpr ActorId kMaxActor = 2'000'000;

constexpr bool is_scene(ViewId id) { return id >= kSceneMin && id <= kSceneMax; }
constexpr bool is_room(ViewId id) { return id >= kRoomMin && id <= kRoomMax; }
// An actor number that owns an id range; anything else from the network has none.
constexpr bool is_actor(ActorId actor) { return actor >= 1 && actor <= kMaxActor; }
constexpr bool is_valid(ViewId id) {
  return id >= kSceneMin && int64_t{id} <= int64_t{kMaxActor} * kPerActor + (kPerActor - 1);
}
// The player whose range holds the id; 0 for scene and room ids.
constexpr ActorId creator_of(ViewId id) { return id >= kPerActor ? id / kPerActor : 0; }
constexpr bool is_player_slot(ViewId id) { return id >= kPerActor && id % kPerActor != 0 && is_valid(id); }
// The first and last id of an actor's range, computed wide so that no actor number overflows. An
// actor outside 1..kMaxActor has an empty range (first > last) that holds no id.
constexpr int64_t first_of(ActorId actor) { return is_actor(actor) ? int64_t{actor} * kPerActor + 1 : 1; }
constexpr int64_t last_of(ActorId actor) { return is_actor(actor) ? int64_t{actor} * kPerActor + (kPerActor - 1) : 0; }
static_assert(last_of(kMaxActor) <= INT32_MAX, "every range must fit a ViewId");

}  // namespace rf::room::view_ids
