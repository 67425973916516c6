#pragma once
// The network view of a networked object: its identity number, owner, instantiation data,
// remote-call targets and synchronisation options. Made by the room client when it instantiates
// a networked template (or placed in a scene with a fixed `scene_id`).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/roomlogic/wire_types.h"

namespace rf::room {

class RoomClient;

struct CallInfo {
  ActorId sender = 0;  // 0 for a call the local peer made to itself
};

using CallArgs = std::vector<Value>;
using CallHandler = std::function<void(const CallInfo&, const CallArgs&)>;
// Whether another player may take the object over, asked on the peer that acts for it.
using TransferRule = std::function<bool(ActorId requester)>;

class NetworkView : public PassiveComponent {
 public:
  // --- authored options ---
  bool sync_transform = false;          // owner's position and rotation to the other copies
  std::vector<std::string> sync_bools;  // animator bool parameters carried with the transform
  bool transfer_allowed = false;        // ownership may move on request
  ViewId scene_id = 0;                  // a fixed identity (1..99) for a view placed in a scene

  // --- identity and ownership ---
  ViewId id() const { return id_; }
  // The owning player's number; 0 while the room owns the object.
  ActorId owner() const { return owner_; }
  ActorId creator() const { return creator_; }
  // True on the peer that decides for this object: its owner, or the master client for
  // room-owned objects.
  bool is_mine() const;
  bool room_owned() const { return room_owned_; }
  const std::vector<Value>& instantiation_data() const { return data_; }
  const std::string& template_name() const { return template_name_; }

  // --- ownership requests ---
  // The game's rule for handing this object to a player who asks for it; without one, nobody gets it.
  void set_transfer_rule(TransferRule rule) { transfer_rule_ = std::move(rule); }
  bool approves_transfer(ActorId requester) const { return transfer_rule_ && transfer_rule_(requester); }

  // --- remote calls ---
  // Registers the handler of a method; several behaviours of the object may register.
  void on_call(std::string method, CallHandler handler);
  // To every peer: runs here at once, then on the others.
  void call_all(std::string_view method, CallArgs args = {});
  void call_others(std::string_view method, CallArgs args = {});
  // To one player. Actor 0 (nobody, as for a room-owned object) goes to all others instead.
  void call_player(ActorId actor, std::string_view method, CallArgs args = {});
  // Runs the method's handlers on this copy (the room client delivers calls through it).
  bool receive_call(std::string_view method, const CallInfo& info, const CallArgs& args);

  RoomClient* room() const { return room_; }

  void on_create() override;
  void on_destroy() override;

 private:
  friend class RoomClient;
  RoomClient* room_ = nullptr;
  ViewId id_ = 0;
  ActorId owner_ = 0;
  ActorId creator_ = 0;
  bool room_owned_ = false;
  std::vector<Value> data_;
  std::string template_name_;
  std::vector<std::pair<std::string, CallHandler>> handlers_;
  TransferRule transfer_rule_;
};

// Reads an integer element of instantiation data or call arguments; `fallback` when absent or of another type.
int32_t value_int(const std::vector<Value>& v, size_t i, int32_t fallback = 0);
std::string value_text(const std::vector<Value>& v, size_t i);
::rf::Vec3 value_vec3(const std::vector<Value>& v, size_t i);
// A 3-vector as a call argument.
Value value_of(::rf::Vec3 v);

}  // namespace rf::room
