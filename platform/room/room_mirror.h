#pragma once
// The client's copy of the room it is in: players, master client and networked objects with their
// owners. Kept up to date by the Session from the relay's messages (as they are delivered) and from
// the local player's own requests (at once).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire_messages.h"

namespace rf::room {

struct PlayerInfo {
  ActorId actor = 0;
  std::string nickname;
  std::vector<Property> properties;
  std::optional<int32_t> property(std::string_view key) const;
};

struct ObjectInfo {
  SpawnInfo spawn;
  ActorId creator = 0;  // 0: the room
  ActorId owner = 0;    // 0: nobody; the master client acts for it
};

class RoomMirror {
 public:
  void enter(const JoinedRoom& joined);
  void clear() { *this = RoomMirror(); }
  bool active() const { return local_ != 0; }

  const std::string& name() const { return name_; }
  uint8_t max_players() const { return max_players_; }
  const std::string& scene() const { return scene_; }
  ActorId local() const { return local_; }
  ActorId master() const { return master_; }

  const std::vector<PlayerInfo>& players() const { return players_; }  // by actor number
  const PlayerInfo* player(ActorId actor) const;
  // The player after `actor` in actor order, wrapping past the highest; 0 when there is none.
  ActorId next_after(ActorId actor) const;
  void add_player(const PlayerRecord& record);
  void remove_player(ActorId actor);
  void set_master(ActorId actor) { master_ = actor; }
  void set_property(ActorId actor, const Property& property);
  void set_nickname(ActorId actor, const std::string& nickname);
  void set_scene(const std::string& scene) { scene_ = scene; }

  const std::map<ViewId, ObjectInfo>& objects() const { return objects_; }
  const ObjectInfo* object(ViewId view) const;
  // Objects in the player's id range.
  size_t objects_of(ActorId actor) const;
  // The owner of a view: scene views belong to the room (0); -1 for a view that does not exist.
  ActorId owner(ViewId view) const;
  void add_object(const SpawnInfo& spawn, ActorId creator, ActorId owner);
  bool remove_object(ViewId view);
  std::vector<ViewId> remove_player_objects(ActorId actor);
  std::vector<ViewId> remove_all_objects();
  // Sets a new owner; returns the previous one (-1 if the view is unknown).
  ActorId set_owner(ViewId view, ActorId owner);

 private:
  PlayerInfo* find(ActorId actor);

  std::string name_;
  uint8_t max_players_ = 0;
  std::string scene_;
  ActorId local_ = 0;
  ActorId master_ = 0;
  std::vector<PlayerInfo> players_;
  std::map<ViewId, ObjectInfo> objects_;
};

}  // namespace rf::room
