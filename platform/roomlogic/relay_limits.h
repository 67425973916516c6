#pragma once
// Protective limits of the room logic. Every field is a named setting with a safe default and is
// listed by `ringfire-relay --help`; load tools raise them explicitly.
#include <cstdint>

namespace rf::relay {

struct RelayLimits {
  uint32_t max_message_bytes = 4096;        // one packet from a client; bigger ones are dropped and counted
  // A match sends about 30 frames a second per player, and about 110 from a peer that runs seven bots
  // (each bot's pose 20 times a second); their state streams would take that near 250.
  // A master client running a full room's bots sends about 350 a second (each bot's stream and
  // transform at 20 Hz, its avatar, calls); the rest is room for frame hitches that bunch sends.
  // Measured in play: a master client with a full room of bots sends about 300 a second, a player
  // about 30.
  uint32_t max_messages_per_second = 500;   // frames per client per second (sustained)
  uint32_t message_burst = 1000;            // frames a client may send at once above the sustained rate
  uint32_t max_bytes_per_second = 262144;   // packet bytes per client per second (sustained; burst is twice)
  uint32_t bad_packet_limit = 10;           // malformed or oversized packets tolerated per window ...
  uint32_t bad_packet_window_ms = 10000;    // ... before the client is disconnected
  uint32_t hello_timeout_ms = 5000;         // a connection that does not introduce itself is closed
  uint32_t max_rooms = 2000;                // rooms on this relay
  uint32_t max_room_players = 16;           // ceiling for a room's requested size
  uint32_t max_objects_per_room = 2048;     // cached networked objects in one room
  uint64_t random_seed = 0;                 // random join choice; 0 draws a seed at start

  // ---- ownership requests ----
  uint32_t max_pending_transfers = 64;            // requests waiting for their owner's answer, per room ...
  uint32_t max_pending_transfers_per_player = 16;  // ... and per requesting player
  uint32_t transfer_timeout_ms = 3000;            // an unanswered request lapses

  // Memory and join budgets: a joiner is sent a room's whole cache, so the cache and the rate of
  // joins bound what one small request can make the relay queue.
  uint32_t max_cache_bytes_per_room = 1u << 20;  // encoded bytes of one room's cached objects
  uint64_t max_cache_bytes_total = 128ull << 20; // cached bytes across all rooms
  uint32_t joins_per_second = 2;                 // joins and creates per client, sustained ...
  uint32_t join_burst = 8;                       // ... and at once
  uint32_t joins_per_second_per_address = 10;    // joins and creates from one IP address, sustained ...
  uint32_t join_burst_per_address = 40;          // ... and at once

  // Fan-out budgets: a relayed message costs one copy per recipient, so what one network and one room
  // make the relay send is bounded as well as what one client sends. Past a budget the unreliable
  // streams are shed, transforms first; reliable messages are charged but never shed (see
  // stream_budget.h). A room of 16 in play makes about 11,000 deliveries a second.
  uint32_t messages_per_second_per_address = 800;  // frames from one IP address, all its clients ...
  uint32_t message_burst_per_address = 1600;       // ... and at once
  uint32_t room_deliveries_per_second = 16000;     // frames one room fans out (a message x its recipients) ...
  uint32_t room_delivery_burst = 32000;            // ... and at once
};

}  // namespace rf::relay
