#pragma once
// Ranges of network identity numbers.
//   1..99        scene views: fixed in a scene, exist on every peer without instantiation, owned by the room
//   100..999     room-owned instantiations, chosen by the master client
//   A*1000+1 .. A*1000+999   objects created by player A, chosen by A so that instantiation returns at once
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
constexpr bool is_valid(ViewId id) { return id >= kSceneMin && id <= kMaxActor * kPerActor + (kPerActor - 1); }
// The player whose range holds the id; 0 for scene and room ids.
constexpr ActorId creator_of(ViewId id) { return id >= kPerActor ? id / kPerActor : 0; }
constexpr bool is_player_slot(ViewId id) { return id >= kPerActor && id % kPerActor != 0 && is_valid(id); }
// An actor number beyond kMaxActor (only a misbehaving relay sends one) has an empty range, [1, 0].
constexpr ViewId first_of(ActorId actor) { return actor > kMaxActor ? 1 : actor * kPerActor + 1; }
constexpr ViewId last_of(ActorId actor) { return actor > kMaxActor ? 0 : actor * kPerActor + (kPerActor - 1); }

}  // namespace rf::room::view_ids
