#pragma once
// What the client accepts from a relay, and how much of it it handles in one frame. A relay that
// goes past a room bound is dropped with RoomLimitExceeded; what arrives faster than the frames
// take it waits, up to the held bounds, past which the connection is dropped with MessageQueueFull.
// The offline room logic is this process's own and is not bounded here.
#include <cstdint>

#include "wire_messages.h"

namespace rf::room {

struct ReceiveLimits {
  // ---- the room ----
  // Players at once; never more than the room's own size either (the game's rooms hold 8).
  uint32_t max_players_per_room = limits::kPlayersPerRoom;
  // Networked objects: twice the relay's default cache (2,048), and a player's whole id range.
  uint32_t max_objects_per_room = 4096;
  uint32_t max_objects_per_player = 999;
  uint32_t max_properties_per_player = limits::kPropertiesPerPlayer;  // the relay refuses more

  // ---- waiting ----
  uint64_t max_held_bytes = 32u << 20;  // undelivered incoming packet bytes (see also max_held_packets)

  // ---- one frame (online only; the rest waits for the next frame) ----
  // A match delivers about ten events a frame, a join the room's cache; copies from templates are
  // the dear part.
  uint32_t max_events_per_frame = 1000;         // events handed out, and relay messages taken
  uint32_t max_copies_per_frame = 32;           // Instantiated events
  uint32_t max_bytes_per_frame = 1u << 20;      // decoded message bytes
};

}  // namespace rf::room
