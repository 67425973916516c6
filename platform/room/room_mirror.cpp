#include "room_mirror.h"

#include <algorithm>
#include <iterator>

#include "view_ids.h"

namespace rf::room {

std::optional<int32_t> PlayerInfo::property(std::string_view key) const {
  for (const Property& p : properties)
    if (p.key == key) return p.value;
  return std::nullopt;
}

// Clearing first leaves nothing of a previous room. The records go through add_player, which sorts
// them whatever their order in the message.
void RoomMirror::enter(const JoinedRoom& joined) {
  clear();
  name_ = joined.room;
  max_players_ = joined.max_players;
  scene_ = joined.scene;
  local_ = joined.actor;
  master_ = joined.master;
  for (const PlayerRecord& record : joined.players) add_player(record);
}

const PlayerInfo* RoomMirror::player(ActorId actor) const {
  for (const PlayerInfo& p : players_)
    if (p.actor == actor) return &p;
  return nullptr;
}

PlayerInfo* RoomMirror::find(ActorId actor) {
  for (PlayerInfo& p : players_)
    if (p.actor == actor) return &p;
  return nullptr;
}

// Needs players_ sorted. With actors 2, 5 and 9: after 5 comes 9, after 9 it wraps to 2, and after
// 3, who need not be present, comes 5.
ActorId RoomMirror::next_after(ActorId actor) const {
  if (players_.size() < 2) return 0;
  for (const PlayerInfo& p : players_)
    if (p.actor > actor) return p.actor;
  return players_.front().actor;
}

void RoomMirror::add_player(const PlayerRecord& record) {
  if (PlayerInfo* existing = find(record.actor)) {
    *existing = {record.actor, record.nickname, record.properties};
    return;
  }
  // Inserting at the first actor not below the new one keeps the vector sorted; a known actor was
  // overwritten in place above.
  const auto at = std::lower_bound(players_.begin(), players_.end(), record.actor,
                                   [](const PlayerInfo& p, ActorId a) { return p.actor < a; });
  players_.insert(at, PlayerInfo{record.actor, record.nickname, record.properties});
}

void RoomMirror::remove_player(ActorId actor) {
  std::erase_if(players_, [&](const PlayerInfo& p) { return p.actor == actor; });
}

void RoomMirror::set_property(ActorId actor, const Property& property) {
  PlayerInfo* p = find(actor);
  if (!p) return;
  for (Property& existing : p->properties)
    if (existing.key == property.key) {
      existing.value = property.value;
      return;
    }
  p->properties.push_back(property);
}

void RoomMirror::set_nickname(ActorId actor, const std::string& nickname) {
  if (PlayerInfo* p = find(actor)) p->nickname = nickname;
}

const ObjectInfo* RoomMirror::object(ViewId view) const {
  const auto it = objects_.find(view);
  return it == objects_.end() ? nullptr : &it->second;
}

size_t RoomMirror::objects_of(ActorId actor) const {
  if (!view_ids::is_actor(actor)) return 0;
  const auto first = objects_.lower_bound(static_cast<ViewId>(view_ids::first_of(actor)));
  const auto last = objects_.upper_bound(static_cast<ViewId>(view_ids::last_of(actor)));
  return static_cast<size_t>(std::distance(first, last));
}

ActorId RoomMirror::owner(ViewId view) const {
  if (view_ids::is_scene(view)) return 0;
  const ObjectInfo* o = object(view);
  return o ? o->owner : -1;
}

void RoomMirror::add_object(const SpawnInfo& spawn, ActorId creator, ActorId owner) {
  objects_[spawn.view] = ObjectInfo{spawn, creator, owner};
}

bool RoomMirror::remove_object(ViewId view) { return objects_.erase(view) != 0; }

// Selects by view number, not by the owner field: an object of this actor's range goes even if
// somebody else owns it now, and one the actor merely took over stays.
std::vector<ViewId> RoomMirror::remove_player_objects(ActorId actor) {
  std::vector<ViewId> gone;
  if (!view_ids::is_actor(actor)) return gone;  // no range, so nothing of anybody's
  const auto first = objects_.lower_bound(static_cast<ViewId>(view_ids::first_of(actor)));
  const auto last = objects_.upper_bound(static_cast<ViewId>(view_ids::last_of(actor)));
  for (auto it = first; it != last; ++it) gone.push_back(it->first);
  objects_.erase(first, last);
  return gone;
}

std::vector<ViewId> RoomMirror::remove_all_objects() {
  std::vector<ViewId> gone;
  for (const auto& [view, object] : objects_) gone.push_back(view);
  objects_.clear();
  return gone;
}

ActorId RoomMirror::set_owner(ViewId view, ActorId owner) {
  const auto it = objects_.find(view);
  if (it == objects_.end()) return -1;
  // An answer of 0 means nobody owned it, which callers must tell apart from -1, an unknown view.
  const ActorId previous = it->second.owner;
  it->second.owner = owner;
  return previous;
}

}  // namespace rf::room
