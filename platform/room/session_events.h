#pragma once
// What a Session reports to the game, in arrival order. The engine glue decides when to deliver each
// event (it holds them during a level load or while the queue is paused); nothing is ever dropped.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "disconnect_cause.h"
#include "wire.h"

namespace rf::room::event {

struct ConnectedToMaster {};
struct JoinedLobby {};
struct JoinedRoom {
  std::string room;
  ActorId actor = 0;   // the local player's number
  ActorId master = 0;
};
struct JoinRandomFailed {
  std::string reason;
};
struct CreateRoomFailed {
  std::string reason;
};
struct JoinRoomFailed {
  std::string reason;
};
struct LeftRoom {};
struct Disconnected {
  DisconnectCause cause = DisconnectCause::None;
  std::string reason;  // the relay's words when it closed the connection, else empty
};
struct ConnectionFailed {
  DisconnectCause cause = DisconnectCause::None;
};
struct PlayerJoined {
  ActorId actor = 0;
};
struct PlayerLeft {
  ActorId actor = 0;
};
struct MasterChanged {
  ActorId master = 0;
};
struct PropertyChanged {
  ActorId actor = 0;
  std::string key;
  int32_t value = 0;
};
struct NicknameChanged {
  ActorId actor = 0;
  std::string nickname;
};
// A networked object made by another peer (or, on joining, one that already existed).
struct Instantiated {
  SpawnInfo spawn;
  ActorId creator = 0;
  ActorId owner = 0;
};
struct Destroyed {
  ViewId view = 0;
};
struct OwnerChanged {
  ViewId view = 0;
  ActorId previous = 0;
  ActorId owner = 0;  // 0: nobody; the master client acts for it
};
struct RemoteCallReceived {
  ActorId sender = 0;
  ViewId view = 0;
  std::string method;
  std::vector<Value> args;
};
struct StateReceived {
  ViewId view = 0;
  std::vector<uint8_t> payload;
};
struct TransformReceived {
  ViewId view = 0;
  TransformSample sample;
};
struct SceneChanged {
  std::string scene;
};
// Another player asks to take over an object this peer acts for; answer with answer_ownership().
struct OwnershipRequested {
  ViewId view = 0;
  ActorId requester = 0;
};
// The relay refused a request (other than the room joins, which have their own events).
struct OperationRefused {
  MessageKind request = MessageKind::Hello;
  std::string reason;
};

}  // namespace rf::room::event

namespace rf::room {

using Event = std::variant<event::ConnectedToMaster, event::JoinedLobby, event::JoinedRoom, event::JoinRandomFailed,
                           event::CreateRoomFailed, event::JoinRoomFailed, event::LeftRoom, event::Disconnected,
                           event::ConnectionFailed, event::PlayerJoined, event::PlayerLeft, event::MasterChanged,
                           event::PropertyChanged, event::NicknameChanged, event::Instantiated, event::Destroyed,
                           event::OwnerChanged, event::RemoteCallReceived, event::StateReceived,
                           event::TransformReceived, event::SceneChanged, event::OperationRefused,
                           event::OwnershipRequested>;

}  // namespace rf::room
