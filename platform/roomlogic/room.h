#pragma once
// One room: its players, its master client, its networked objects and their owners.
//
// A room's state is self-contained (it refers to no other room and no global table), so a room can be
// handed to another relay node through a room directory later. Every operation takes the acting
// player's actor number as stamped by the relay, never a number the client claims for itself.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cache_budget.h"
#include "frame_sender.h"
#include "remote_calls.h"
#include "stream_budget.h"
#include "token_bucket.h"
#include "wire_messages.h"

namespace rf::relay {

using room::ActorId;
using room::ViewId;

// The outcome of a request: accepted, or refused with a reason for the requester.
struct Verdict {
  bool ok = true;
  std::string_view reason;
  static Verdict accept() { return {}; }
  static Verdict refuse(std::string_view why) { return {false, why}; }
};

struct RoomOptions {
  std::string game_version;
  std::string name;
  uint8_t max_players = 8;
  bool visible = true;
  bool open = true;
  uint32_t max_objects = 2048;
  // Ownership requests waiting for an answer.
  uint32_t max_pending_transfers = 64;
  uint32_t max_pending_transfers_per_player = 16;
  uint32_t transfer_timeout_ms = 3000;
  // Every joiner is sent the whole cache: its bytes are bounded per room and across rooms.
  uint32_t max_cache_bytes = 1u << 20;
  CacheBudget* shared_cache = nullptr;  // null: no relay-wide budget
  // Deliveries (a relayed message times its recipients) the room may make, sustained and at once.
  uint32_t deliveries_per_second = 16000;
  uint32_t delivery_burst = 32000;
  // The remote calls the room allows; null: none.
  room::SharedCallTable calls;
};

// What became of a stream update.
enum class [[nodiscard]] StreamResult : uint8_t {
  Relayed,
  Refused,  // no such object, or the sender does not act for it
  Shed,     // over the room's delivery budget
};

// What became of a remote call; only Relayed reached anyone.
enum class CallCheck : uint8_t {
  Relayed,
  Refused,        // no such object, no such addressee, too large
  UnknownMethod,  // not in the table of remote calls
  NotAllowed,     // the sender may not send it
  BadArguments,
  OverRate,
};

class Room {
 public:
  explicit Room(RoomOptions options);

  const std::string& name() const { return options_.name; }
  const std::string& game_version() const { return options_.game_version; }
  bool open() const { return options_.open; }
  bool visible() const { return options_.visible; }
  bool full() const { return members_.size() >= options_.max_players; }
  bool empty() const { return members_.empty(); }
  size_t player_count() const { return members_.size(); }
  uint8_t max_players() const { return options_.max_players; }
  size_t object_count() const { return objects_.size(); }
  // Encoded bytes of the cached objects: what a joiner is sent on top of the player list.
  uint64_t cache_bytes() const { return cache_bytes_; }
  // Drops every cached object and gives its bytes back (the room is going).
  void release_objects();
  ActorId master() const { return master_; }
  // True while the next actor number still fits the id ranges.
  bool has_actor_numbers_left() const;

  // Adds a player: it receives the room (players, then every cached object in creation order), the
  // others receive the new player. Returns its actor number.
  ActorId join(PeerId peer, const std::string& nickname, FrameSender& out);
  // Removes a player: its own objects go, objects it owned fall back to the room (room objects) or to
  // their creator, and the master role moves to the lowest remaining actor.
  void leave(ActorId actor, FrameSender& out);

  void set_nickname(ActorId actor, const std::string& nickname, FrameSender& out);
  Verdict set_property(ActorId sender, const room::SetProperty& request, FrameSender& out);
  Verdict set_master(ActorId sender, ActorId target, FrameSender& out);
  Verdict instantiate(ActorId sender, const room::SpawnInfo& spawn, FrameSender& out);
  Verdict destroy(ActorId sender, ViewId view, FrameSender& out);
  Verdict destroy_player_objects(ActorId sender, ActorId actor, FrameSender& out);
  Verdict destroy_all(ActorId sender, FrameSender& out);
  // The sender asks for the object for itself; the owner (the master for a room object) is asked.
  Verdict request_ownership(ActorId sender, ViewId view, uint64_t now_ms, FrameSender& out);
  // The owner's answer: applied only when it comes from the player that was asked, for a request
  // still waiting.
  Verdict answer_ownership(ActorId sender, const room::AnswerOwnership& answer, uint64_t now_ms, FrameSender& out);
  CallCheck remote_call(ActorId sender, const room::RemoteCall& call, uint64_t now_ms, FrameSender& out);
  Verdict set_scene(ActorId sender, const std::string& scene, FrameSender& out);
  // The streams are the hot path: no reply on refusal, only `false` for the caller to count.
  StreamResult relay_state(ActorId sender, const room::StateUpdate& update, uint64_t now_ms, FrameSender& out);
  StreamResult relay_transform(ActorId sender, const room::TransformUpdate& update, uint64_t now_ms,
                               FrameSender& out);

  // Read access for tests and the metrics page.
  ActorId owner_of(ViewId view) const;  // -1: no such view
  bool has_object(ViewId view) const { return objects_.count(view) != 0; }
  size_t pending_transfers() const { return pending_.size(); }
  std::vector<ActorId> actors() const;

 private:
  struct Member {
    ActorId actor = 0;
    PeerId peer = 0;
    std::string nickname;
    std::vector<room::Property> properties;
    std::vector<TokenBucket> call_rates;  // one per declared remote call, made on the first call
  };
  // An ownership request passed on to `approver`, waiting for its answer.
  struct PendingTransfer {
    ViewId view = 0;
    ActorId requester = 0;
    ActorId approver = 0;
    uint64_t asked_ms = 0;
  };
  struct NetObject {
    room::SpawnInfo spawn;
    ActorId creator = 0;
    uint64_t order = 0;
    uint32_t cached_bytes = 0;
  };
  // Owners sit apart from the objects, sorted by view: the stream checks read only this array.
  struct OwnerEntry {
    ViewId view = 0;
    ActorId owner = 0;
  };

  Member* member(ActorId actor);
  const Member* member(ActorId actor) const;
  room::PlayerRecord record(const Member& m) const;
  room::Instantiated announce(const NetObject& object) const;
  OwnerEntry* owner_entry(ViewId view);
  const OwnerEntry* owner_entry(ViewId view) const { return const_cast<Room*>(this)->owner_entry(view); }
  // True when `sender` may act for the object: it owns it, or nobody does and it is the master.
  bool acts_for(ActorId sender, ActorId owner) const { return owner == sender || (owner == 0 && sender == master_); }
  // -1 when the view does not exist; scene views always exist and belong to the room.
  ActorId current_owner(ViewId view) const;
  void erase_object(ViewId view);
  size_t erase_player_range(ActorId actor);
  void release_owned_by(ActorId actor, FrameSender& out);
  void expire_transfers(uint64_t now_ms);
  std::vector<PendingTransfer>::iterator find_transfer(ViewId view, ActorId requester);
  bool may_send_call(ActorId sender, room::CallSender who, ViewId view) const;

  void to_others(ActorId except, ByteView frame, Delivery delivery, FrameSender& out) const;
  // Charges the room's delivery budget for one message to everyone but its sender.
  [[nodiscard]] bool take_fan_out(StreamKind kind, uint64_t now_ms);
  void to_all(ByteView frame, FrameSender& out) const { to_others(0, frame, Delivery::Reliable, out); }

  RoomOptions options_;
  std::vector<Member> members_;  // by actor number
  ActorId next_actor_ = 1;
  ActorId master_ = 0;
  std::string scene_;
  std::unordered_map<ViewId, NetObject> objects_;
  std::vector<OwnerEntry> owners_;
  std::map<uint64_t, ViewId> creation_order_;
  uint64_t next_order_ = 1;
  std::vector<PendingTransfer> pending_;  // bounded by the options, in order of asking
  uint64_t cache_bytes_ = 0;
  StreamBudget deliveries_;
};

}  // namespace rf::relay
