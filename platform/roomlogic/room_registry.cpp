/*
 * Keeps rooms in an id map, with an ordered index from (version, name) to id beside it. Creation
 * fills both and removal clears both, so an id found in the index leads to a stored room; the
 * random pick dereferences on that basis. Ids start at 1 and only rise, so a stale one does not
 * reach a later room.
 */
#include "room_registry.h"

#include <vector>

namespace rf::relay {

RoomRegistry::RoomRegistry(uint64_t random_seed)
    : random_(random_seed != 0 ? random_seed : std::random_device{}()) {}

std::string RoomRegistry::generate_name(const std::string& game_version) {
  for (;;) {
    // One counter serves all versions, so a version's numbers may have gaps; names already in use
    // are passed over.
    std::string name = prefix_ + std::to_string(++generated_);
    if (!by_key_.count({game_version, name})) return name;
  }
}

RoomId RoomRegistry::create(RoomOptions options) {
  if (options.name.empty()) options.name = generate_name(options.game_version);
  Key key{options.game_version, options.name};
  if (by_key_.count(key)) return 0;
  const RoomId id = next_id_++;
  rooms_.put(id, Room(std::move(options)));
  by_key_.emplace(std::move(key), id);
  return id;
}

RoomId RoomRegistry::find(const std::string& game_version, const std::string& name) const {
  const auto it = by_key_.find({game_version, name});
  return it == by_key_.end() ? 0 : it->second;
}

RoomId RoomRegistry::pick_random(const std::string& game_version) {
  std::vector<RoomId> candidates;
  // The map is ordered by (version, name): the rooms of one version are one contiguous range.
  for (auto it = by_key_.lower_bound({game_version, std::string()}); it != by_key_.end(); ++it) {
    if (it->first.first != game_version) break;
    const Room& room = *rooms_.find(it->second);
    if (room.open() && room.visible() && !room.full() && room.has_actor_numbers_left()) candidates.push_back(it->second);
  }
  // With no candidates, size() - 1 below would wrap to a huge index.
  if (candidates.empty()) return 0;
  return candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(random_)];
}

bool RoomRegistry::remove_if_empty(RoomId id) {
  const Room* room = rooms_.find(id);
  if (!room || !room->empty()) return false;
  rooms_.find(id)->release_objects();
  // The key is read from the room, so the index entry must go before the room is erased.
  by_key_.erase({room->game_version(), room->name()});
  rooms_.erase(id);
  return true;
}

}  // namespace rf::relay
