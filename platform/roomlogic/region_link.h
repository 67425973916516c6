#pragma once
// What the room logic asks of a region of relay nodes: where a random join or a new room should go,
// whether a room name is free across the region, and what a hand-over ticket from another node
// allows. A single relay has no link (RelayCore's region pointer is null) and decides everything
// alone. Answers come from a local copy of the region's directory, never from a network round trip,
// except the name claim, which is answered later (claim_name → RelayCore::on_name_claimed).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire_types.h"

namespace rf::relay {

// One room as the region's directory lists it.
struct RoomRecord {
  std::string game_version;
  std::string name;
  uint32_t players = 0;
  uint32_t max_players = 0;
  bool open = true;
  bool visible = true;
};

// A room that lives on another node, or a node to create a room on: where the client must go and
// the ticket it shows there.
struct HandOver {
  std::string host;
  uint16_t port = 0;
  std::vector<uint8_t> ticket;
};

// What a ticket, once verified, lets its bearer do on this node.
struct TicketGrant {
  enum class Kind : uint8_t { JoinRoom = 1, CreateRoom = 2 };
  Kind kind = Kind::JoinRoom;
  std::string game_version;
  std::string room;  // JoinRoom: the room; CreateRoom: the name asked for (may be empty)
  uint8_t max_players = 8;
  bool visible = true;
  bool open = true;
};

enum class ClaimResult : uint8_t {
  Claimed,      // the name is this node's now
  Taken,        // another node holds it
  Unavailable,  // the directory cannot be reached: only this node's own names count
};

class RegionLink {
 public:
  virtual ~RegionLink() = default;
  // A random open room on another node with a free place, for a client of this version.
  virtual std::optional<HandOver> place_random(const std::string& game_version, uint64_t now_ms) = 0;
  // The node holding the named room, when another node does and it takes players.
  virtual std::optional<HandOver> place_named(const std::string& game_version, const std::string& name,
                                              uint64_t now_ms) = 0;
  // Another node that should hold a new room (it carries clearly less load than this one).
  virtual std::optional<HandOver> place_create(const TicketGrant& wanted, uint64_t now_ms) = 0;
  // Verifies a ticket (signature, expiry, this node, used once); the grant, or the reason it fails.
  virtual std::optional<TicketGrant> redeem(room::ByteView ticket, uint64_t now_ms, std::string& why) = 0;
  // Asks whether a room name is free across the region; answered later with the same `request`.
  virtual void claim_name(uint64_t request, const std::string& game_version, const std::string& name) = 0;
  // A room of this node is gone: its name is free again.
  virtual void release_name(const std::string& game_version, const std::string& name) = 0;
  // The prefix of generated room names, so that two nodes never generate the same one.
  virtual std::string name_prefix() const = 0;
};

}  // namespace rf::relay
