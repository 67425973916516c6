#pragma once
// All rooms of one relay, keyed by (game version, name) so that clients of different versions never
// meet. Rooms are reached through RoomId handles, which read as absent once the room is gone.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "id_map.h"
#include "room.h"

namespace rf::relay {

using RoomId = uint64_t;  // 0: no room

class RoomRegistry {
 public:
  explicit RoomRegistry(uint64_t random_seed);

  // Creates a room; an empty name gets a generated one. 0 when the name is taken.
  RoomId create(RoomOptions options);
  RoomId find(const std::string& game_version, const std::string& name) const;
  // A random open, visible room of that version with a free place; 0 when there is none.
  RoomId pick_random(const std::string& game_version);
  Room* get(RoomId id) { return rooms_.find(id); }
  const Room* get(RoomId id) const { return rooms_.find(id); }
  // Removes the room if nobody is left in it; true when it was removed.
  bool remove_if_empty(RoomId id);
  size_t size() const { return rooms_.size(); }
  // Generated names start with this ("room-" by default); the nodes of a region each use their own.
  void set_name_prefix(std::string prefix) { prefix_ = std::move(prefix); }
  template <class F>
  void for_each(F f) const {
    rooms_.for_each([&](uint64_t, const Room& room) { f(room); });
  }

 private:
  using Key = std::pair<std::string, std::string>;
  std::string generate_name(const std::string& game_version);

  IdMap<Room> rooms_;
  std::map<Key, RoomId> by_key_;
  RoomId next_id_ = 1;
  uint64_t generated_ = 0;
  std::string prefix_ = "room-";
  std::mt19937_64 random_;
};

}  // namespace rf::relay
