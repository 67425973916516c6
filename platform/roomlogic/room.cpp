#include "room.h"

#include <algorithm>

#include "remote_calls.h"
#include "view_ids.h"

namespace rf::relay {

namespace ids = room::view_ids;

Room::Room(RoomOptions options)
    : options_(std::move(options)), deliveries_(options_.deliveries_per_second, options_.delivery_burst) {}

// kMaxActor itself may still be handed out. join() takes the next number without looking, so this
// has to be asked before it.
bool Room::has_actor_numbers_left() const { return next_actor_ <= ids::kMaxActor; }

std::vector<ActorId> Room::actors() const {
  std::vector<ActorId> out;
  for (const Member& m : members_) out.push_back(m.actor);
  return out;
}

Room::Member* Room::member(ActorId actor) {
  for (Member& m : members_)
    if (m.actor == actor) return &m;
  return nullptr;
}

const Room::Member* Room::member(ActorId actor) const {
  for (const Member& m : members_)
    if (m.actor == actor) return &m;
  return nullptr;
}

room::PlayerRecord Room::record(const Member& m) const { return {m.actor, m.nickname, m.properties}; }

// Carries the present owner next to the creator, so a joiner needs no replay of past transfers: an
// object made by 2 and since handed to 3 is announced with creator 2 and owner 3.
room::Instantiated Room::announce(const NetObject& object) const {
  return {object.spawn, object.creator, current_owner(object.spawn.view)};
}

// The search stops at the first entry not below `view`, which may be a larger one: with views 100
// and 105, looking for 103 lands on 105, hence the equality test. The pointer goes stale once
// owners_ gains or loses an entry.
Room::OwnerEntry* Room::owner_entry(ViewId view) {
  const auto it = std::lower_bound(owners_.begin(), owners_.end(), view,
                                   [](const OwnerEntry& e, ViewId v) { return e.view < v; });
  return it != owners_.end() && it->view == view ? &*it : nullptr;
}

ActorId Room::current_owner(ViewId view) const {
  // Scene views have no entry in owners_, so without this early answer they would come out as -1,
  // not existing.
  if (ids::is_scene(view)) return 0;
  const OwnerEntry* entry = owner_entry(view);
  return entry ? entry->owner : -1;
}

ActorId Room::owner_of(ViewId view) const { return current_owner(view); }

// Actor numbers start at 1, so an `except` of 0 matches no member; to_all relies on that.
void Room::to_others(ActorId except, ByteView frame, Delivery delivery, FrameSender& out) const {
  for (const Member& m : members_)
    if (m.actor != except) out.send(m.peer, frame, delivery);
}

// Neither full(), open() nor has_actor_numbers_left() is tested here, so those checks belong
// before the call. Numbers only rise and are not reused within a room, which keeps members_ sorted
// by actor as new players are appended.
ActorId Room::join(PeerId peer, const std::string& nickname, FrameSender& out) {
  const ActorId actor = next_actor_++;
  members_.push_back({actor, peer, nickname, {}});
  if (master_ == 0) master_ = actor;

  room::JoinedRoom joined{options_.name, actor, master_, options_.max_players, options_.open, options_.visible,
                          scene_, {}};
  // The newcomer is already in members_, so it finds itself in its own player list.
  for (const Member& m : members_) joined.players.push_back(record(m));
  out.send(peer, joined);
  for (const auto& [order, view] : creation_order_) out.send(peer, announce(objects_.at(view)));

  to_others(actor, out.encode(room::PlayerJoined{record(members_.back())}), Delivery::Reliable, out);
  return actor;
}

// The order matters. The leaver is removed first, so no later frame or master choice can reach it.
// Its own range goes next, which leaves release_owned_by just the objects that others or the room
// created.
void Room::leave(ActorId actor, FrameSender& out) {
  const auto it = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.actor == actor; });
  if (it == members_.end()) return;
  members_.erase(it);
  to_all(out.encode(room::PlayerLeft{actor}), out);
  if (erase_player_range(actor) > 0) to_all(out.encode(room::PlayerObjectsDestroyed{actor}), out);
  release_owned_by(actor, out);
  if (master_ == actor) {
    // members_ is in ascending order, so the front is the lowest actor: if master 2 leaves 2, 3
    // and 5, the role goes to 3. An empty room falls back to 0, and the next join() then takes the
    // role.
    master_ = members_.empty() ? 0 : members_.front().actor;
    if (master_ != 0) to_all(out.encode(room::MasterChanged{master_}), out);
  }
}

// Goes by the view number, not the current owner, so an object handed to another player still
// disappears with its creator's range. The views are collected first because erase_object changes
// the map being walked.
size_t Room::erase_player_range(ActorId actor) {
  std::vector<ViewId> doomed;
  for (const auto& [view, object] : objects_)
    if (ids::creator_of(view) == actor) doomed.push_back(view);
  for (ViewId view : doomed) erase_object(view);
  return doomed.size();
}

void Room::release_owned_by(ActorId actor, FrameSender& out) {
  // In creation order, so that every peer sees the hand-backs in the same sequence.
  for (const auto& [order, view] : creation_order_) {
    // Not tested for null: each view in creation_order_ also has an entry in owners_.
    OwnerEntry* entry = owner_entry(view);
    if (entry->owner != actor) continue;
    const NetObject& object = objects_.at(view);
    // The creator is still a member here, because a player's departure takes its whole range of
    // objects with it.
    entry->owner = object.spawn.room_owned ? 0 : object.creator;
    to_all(out.encode(room::OwnerChanged{view, entry->owner}), out);
  }
}

// An unknown view is ignored. Requests in pending_ that name the view are left alone;
// expire_transfers drops them on its next run.
void Room::erase_object(ViewId view) {
  const auto it = objects_.find(view);
  if (it == objects_.end()) return;
  // The order and size are read from the object, so both must be used before objects_ lets go of
  // it.
  creation_order_.erase(it->second.order);
  cache_bytes_ -= it->second.cached_bytes;
  if (options_.shared_cache) options_.shared_cache->give(it->second.cached_bytes);
  objects_.erase(it);
  if (OwnerEntry* entry = owner_entry(view)) owners_.erase(owners_.begin() + (entry - owners_.data()));
}

void Room::set_nickname(ActorId actor, const std::string& nickname, FrameSender& out) {
  Member* m = member(actor);
  if (!m) return;
  m->nickname = nickname;
  to_others(actor, out.encode(room::NicknameChanged{actor, nickname}), Delivery::Reliable, out);
}

Verdict Room::set_property(ActorId sender, const room::SetProperty& request, FrameSender& out) {
  if (request.actor != sender) return Verdict::refuse("a player may write only its own properties");
  Member* m = member(sender);
  if (!m) return Verdict::refuse("not in the room");
  auto it = std::find_if(m->properties.begin(), m->properties.end(),
                         [&](const room::Property& p) { return p.key == request.property.key; });
  if (it != m->properties.end()) {
    it->value = request.property.value;
  } else {
    // The limit applies to new keys alone; a player at the limit can still change the values it
    // has.
    if (m->properties.size() >= room::limits::kPropertiesPerPlayer) return Verdict::refuse("too many properties");
    m->properties.push_back(request.property);
  }
  // The others get just the changed property, while later joiners get the full list through
  // record().
  to_others(sender, out.encode(room::PropertyChanged{sender, request.property}), Delivery::Reliable, out);
  return Verdict::accept();
}

Verdict Room::set_master(ActorId sender, ActorId target, FrameSender& out) {
  if (sender != master_) return Verdict::refuse("only the master client may hand the role over");
  if (!member(target)) return Verdict::refuse("no such player in the room");
  master_ = target;
  to_all(out.encode(room::MasterChanged{target}), out);
  return Verdict::accept();
}

// The sender gets no frame back, just the verdict. Every check comes before the first change to
// the room, so a refusal leaves nothing to undo.
Verdict Room::instantiate(ActorId sender, const room::SpawnInfo& spawn, FrameSender& out) {
  const ViewId view = spawn.view;
  if (objects_.size() >= options_.max_objects) return Verdict::refuse("room object limit reached");
  if (spawn.room_owned) {
    if (sender != master_) return Verdict::refuse("only the master client creates room objects");
    if (!ids::is_room(view)) return Verdict::refuse("room object id outside 100..999");
  } else if (!ids::is_player_slot(view) || ids::creator_of(view) != sender) {
    return Verdict::refuse("view id outside the sender's range");
  }
  if (objects_.count(view)) return Verdict::refuse("view id in use");
  const ActorId creator = spawn.room_owned ? 0 : sender;
  // Encoded before it is cached: its size is what every later joiner will be sent.
  const ByteView frame = out.encode(room::Instantiated{spawn, creator, creator});
  if (frame.empty()) return Verdict::refuse("object too large");
  // Landing exactly on the limit is allowed: with 1048576 permitted and 1048500 cached, a frame of
  // 76 bytes fits and one of 77 is refused.
  if (cache_bytes_ + frame.size() > options_.max_cache_bytes) return Verdict::refuse("room cache byte limit reached");
  // Must stay the last check, since take() claims bytes from the budget shared with other rooms
  // and a later refusal would have to give them back.
  if (options_.shared_cache && !options_.shared_cache->take(frame.size()))
    return Verdict::refuse("relay cache budget reached");
  cache_bytes_ += frame.size();
  NetObject& object = objects_[view];
  object = {spawn, creator, next_order_++, static_cast<uint32_t>(frame.size())};
  creation_order_[object.order] = view;
  const auto at = std::lower_bound(owners_.begin(), owners_.end(), view,
                                   [](const OwnerEntry& e, ViewId v) { return e.view < v; });
  // Inserting at the lower bound keeps owners_ sorted for the binary search; the view-in-use check
  // has already ruled out a duplicate.
  owners_.insert(at, OwnerEntry{view, creator});
  to_others(sender, frame, Delivery::Reliable, out);
  return Verdict::accept();
}

void Room::release_objects() {
  // Gives the room's total back in one step, so it has to run before cache_bytes_ is zeroed.
  if (options_.shared_cache) options_.shared_cache->give(cache_bytes_);
  cache_bytes_ = 0;
  // Swapped out rather than cleared: an empty room keeps no buckets or capacity behind.
  std::unordered_map<ViewId, NetObject>().swap(objects_);
  std::map<uint64_t, ViewId>().swap(creation_order_);
  std::vector<OwnerEntry>().swap(owners_);
}

Verdict Room::destroy(ActorId sender, ViewId view, FrameSender& out) {
  const ActorId owner = current_owner(view);
  // Scene views report owner 0, not -1, so they need their own test, or the master could pass
  // acts_for on a view that has no object.
  if (owner < 0 || ids::is_scene(view)) return Verdict::refuse("no such object");
  if (!acts_for(sender, owner)) return Verdict::refuse("not the owner of the object");
  erase_object(view);
  to_others(sender, out.encode(room::Destroyed{view}), Delivery::Reliable, out);
  return Verdict::accept();
}

Verdict Room::destroy_player_objects(ActorId sender, ActorId actor, FrameSender& out) {
  // A peer clears only its own range; a leaver's objects go when it leaves. Anything wider would let
  // one peer make every client drop another player's objects while the room still holds them.
  if (sender != actor) return Verdict::refuse("a player may destroy only its own objects");
  erase_player_range(actor);
  // Sent even when the range was empty, unlike in leave().
  to_others(sender, out.encode(room::PlayerObjectsDestroyed{actor}), Delivery::Reliable, out);
  return Verdict::accept();
}

Verdict Room::destroy_all(ActorId sender, FrameSender& out) {
  if (sender != master_) return Verdict::refuse("only the master client may destroy all objects");
  release_objects();
  to_others(sender, out.encode(room::AllObjectsDestroyed{}), Delivery::Reliable, out);
  return Verdict::accept();
}

// A request lapses once its age reaches the timeout: asked at 10000 with 3000 ms allowed, it still
// waits at 12999 and is gone at 13000. The subtraction is unsigned, so now_ms must not run
// backwards. Requests whose asker has left or whose object is gone are dropped too.
void Room::expire_transfers(uint64_t now_ms) {
  std::erase_if(pending_, [&](const PendingTransfer& p) {
    return now_ms - p.asked_ms >= options_.transfer_timeout_ms || !member(p.requester) || !objects_.count(p.view);
  });
}

std::vector<Room::PendingTransfer>::iterator Room::find_transfer(ViewId view, ActorId requester) {
  return std::find_if(pending_.begin(), pending_.end(),
                      [&](const PendingTransfer& p) { return p.view == view && p.requester == requester; });
}

Verdict Room::request_ownership(ActorId sender, ViewId view, uint64_t now_ms, FrameSender& out) {
  expire_transfers(now_ms);
  const auto it = objects_.find(view);
  if (it == objects_.end()) return Verdict::refuse("no such object");
  if (!it->second.spawn.transfer_allowed) return Verdict::refuse("the object's template does not allow transfer");
  const ActorId owner = current_owner(view);
  if (owner == sender) return Verdict::accept();
  // For a room object the master decides. A master that asks for one becomes its own approver and
  // is sent the question like any other.
  const ActorId approver = owner != 0 ? owner : master_;
  const Member* asked = member(approver);
  if (!asked) return Verdict::refuse("nobody to ask");
  const auto waiting = find_transfer(view, sender);
  if (waiting != pending_.end()) {
    if (waiting->approver == approver) return Verdict::accept();  // asked already; the answer is on its way
    pending_.erase(waiting);  // asked somebody who no longer decides: ask again
  }
  // Counted after a stale request was removed, so asking again does not count twice. With 16
  // allowed per player, the seventeenth waiting request is refused.
  const auto mine = std::count_if(pending_.begin(), pending_.end(), [&](const PendingTransfer& p) { return p.requester == sender; });
  if (pending_.size() >= options_.max_pending_transfers ||
      static_cast<uint32_t>(mine) >= options_.max_pending_transfers_per_player)
    return Verdict::refuse("too many ownership requests waiting");
  pending_.push_back({view, sender, approver, now_ms});
  out.send(asked->peer, room::OwnershipRequested{view, sender});
  return Verdict::accept();
}

Verdict Room::answer_ownership(ActorId sender, const room::AnswerOwnership& answer, uint64_t now_ms,
                               FrameSender& out) {
  expire_transfers(now_ms);
  const auto waiting = find_transfer(answer.view, answer.requester);
  if (waiting == pending_.end()) return Verdict::refuse("no such ownership request waiting");
  if (waiting->approver != sender) return Verdict::refuse("only the player asked may answer");
  // The answer uses up the request whatever follows. If master 1 was asked about a room object and
  // the role then passed to 2, the answer from 1 is refused below and the requester has to ask
  // again.
  pending_.erase(waiting);
  // The object may have moved since the question was put; then this player no longer decides.
  if (!acts_for(sender, current_owner(answer.view))) return Verdict::refuse("not the owner of the object");
  // A denial changes no owner and sends nothing to the requester from here.
  if (!answer.granted) return Verdict::accept();
  // Whoever else was waiting asked the previous owner; they ask again if they still want it.
  std::erase_if(pending_, [&](const PendingTransfer& p) { return p.view == answer.view; });
  // Neither the entry nor the requester can be missing, because expire_transfers has just dropped
  // requests for vanished objects and departed players.
  owner_entry(answer.view)->owner = answer.requester;
  to_all(out.encode(room::OwnerChanged{answer.view, answer.requester}), out);
  return Verdict::accept();
}

bool Room::may_send_call(ActorId sender, room::CallSender who, ViewId view) const {
  switch (who) {
    case room::CallSender::AnyMember: return true;
    case room::CallSender::ViewOwner: return acts_for(sender, current_owner(view));
    case room::CallSender::Master: return sender == master_;
  }
  return false;
}

CallCheck Room::remote_call(ActorId sender, const room::RemoteCall& call, uint64_t now_ms, FrameSender& out) {
  size_t index = 0;
  const room::CallRule* rule = options_.calls ? options_.calls->find(call.method, &index) : nullptr;
  if (!rule) return CallCheck::UnknownMethod;
  const ActorId owner = current_owner(call.view);
  if (owner < 0) return CallCheck::Refused;
  if (!may_send_call(sender, rule->sender, call.view)) return CallCheck::NotAllowed;
  if (!room::call_args_match(*rule, call.args)) return CallCheck::BadArguments;
  Member* from = member(sender);
  if (!from) return CallCheck::Refused;
  if (from->call_rates.empty())
    for (const room::CallRule& r : options_.calls->rules()) from->call_rates.emplace_back(r.per_second, r.burst);
  if (!from->call_rates[index].take(1, now_ms)) return CallCheck::OverRate;
  // Charged as a fan-out to the room (a reliable call is never shed, so the answer is always yes: it
  // pushes the streams out).
  (void)take_fan_out(StreamKind::Reliable, now_ms);
  const ByteView frame = out.encode(room::RemoteCallRelayed{sender, call.view, call.method, call.args});
  if (frame.empty()) return CallCheck::Refused;
  ActorId addressee = 0;
  switch (call.target) {
    case room::CallTarget::All:
    case room::CallTarget::Others: to_others(sender, frame, Delivery::Reliable, out); return CallCheck::Relayed;
    case room::CallTarget::Actor: addressee = call.target_actor; break;
    case room::CallTarget::OwnerOfView: addressee = owner; break;
  }
  if (addressee == 0) {
    // Nobody owns the object: the call has no addressee, so the others get it (never the sender).
    to_others(sender, frame, Delivery::Reliable, out);
    return CallCheck::Relayed;
  }
  const Member* target = member(addressee);
  if (!target) return CallCheck::Refused;
  out.send(target->peer, frame, Delivery::Reliable);
  return CallCheck::Relayed;
}

Verdict Room::set_scene(ActorId sender, const std::string& scene, FrameSender& out) {
  if (sender != master_) return Verdict::refuse("only the master client publishes the scene");
  // Kept as well as sent, because join() puts it into the JoinedRoom of later arrivals.
  scene_ = scene;
  to_others(sender, out.encode(room::SceneChanged{scene}), Delivery::Reliable, out);
  return Verdict::accept();
}

bool Room::take_fan_out(StreamKind kind, uint64_t now_ms) {
  const double recipients = members_.empty() ? 0.0 : double(members_.size() - 1);
  return recipients == 0 || deliveries_.take(kind, recipients, now_ms);
}

StreamResult Room::relay_state(ActorId sender, const room::StateUpdate& update, uint64_t now_ms, FrameSender& out) {
  const ActorId owner = current_owner(update.view);
  if (owner < 0 || !acts_for(sender, owner)) return StreamResult::Refused;
  if (!take_fan_out(StreamKind::State, now_ms)) return StreamResult::Shed;
  to_others(sender, out.encode(room::StateRelayed{update.view, update.payload}), Delivery::Unreliable, out);
  return StreamResult::Relayed;
}

StreamResult Room::relay_transform(ActorId sender, const room::TransformUpdate& update, uint64_t now_ms,
                                   FrameSender& out) {
  const ActorId owner = current_owner(update.view);
  if (owner < 0 || !acts_for(sender, owner)) return StreamResult::Refused;
  if (!take_fan_out(StreamKind::Transform, now_ms)) return StreamResult::Shed;
  to_others(sender, out.encode(room::TransformRelayed{update.view, update.sample}), Delivery::Unreliable, out);
  return StreamResult::Relayed;
}

}  // namespace rf::relay
