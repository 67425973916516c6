#pragma once
// The records of the region's directory in Redis, written and read here and nowhere else.
//
// A record is a row of netstrings, `<length>:<bytes>,` with the length in decimal bytes, and its
// first field names the record's kind and format. A text holding any byte (a newline, a tab, a
// comma, a colon) therefore reads back as itself and never as two fields, and a record of another
// kind, of an older format (tab- and newline-separated) or cut short is refused whole: the reader
// skips it, it is never misread.
//
//   node:<id>             node record   "node1" host port rooms peers load%
//                                       "node2" host port rooms peers load% ws-host ws-port (a node
//                                       with a WebSocket listener; one without writes "node1", so
//                                       older nodes still read it)
//   rooms:<id> (a hash)   field: room key    "room1" game-version name
//                         value: room state  "state1" players max-players open visible
//   name:<room key>       the id of the node holding that name
//
// Numbers are decimal without sign or leading zeros, flags "0" or "1"; texts are names as the wire
// carries them (UTF-8 without control characters, within the wire's byte limits).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "region_link.h"

namespace rf::relay {

// One live node of the region, as its record lists it (`id` is the record's key, HOST:PORT).
struct NodeInfo {
  std::string id, host;
  uint16_t port = 0;
  uint32_t rooms = 0, peers = 0, load_pct = 0;
  std::string ws_host;  // where its WebSocket clients go (ws_port 0: it has no listener)
  uint16_t ws_port = 0;
  friend bool operator==(const NodeInfo&, const NodeInfo&) = default;
};

std::string node_record(const NodeInfo& node);  // `id` is not part of it
std::optional<NodeInfo> parse_node_record(std::string_view id, std::string_view record);

// Names a room across the region: the field of its node's room hash, and the key of its name claim.
std::string room_key(std::string_view game_version, std::string_view name);
std::string room_state(const RoomRecord& room);
std::optional<RoomRecord> parse_room(std::string_view key, std::string_view state);

}  // namespace rf::relay
