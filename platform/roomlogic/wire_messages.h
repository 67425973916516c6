#pragma once
// Every message of the room protocol with the size and range of each of its fields.
// Each struct lists its fields once, in wire order, in `fields(v, m)`; the same list drives the encoder
// (which refuses values outside the ranges) and the decoder (which rejects them). Kind numbers and the
// largest body of each kind are in the table of wire.h.
#include <cstdint>
#include <string>
#include <vector>

#include "wire_types.h"

namespace rf::room {

// A transform sample's position step, in units.
constexpr double kPositionStep = 1.0 / 256;

// Field limits (bytes of UTF-8 text, element counts). Plain texts (`v.plain`: every name, the relay's
// reasons) hold no control characters; only the game's own text values (`Value`) may.
namespace limits {
constexpr uint32_t kVersion = 32;
constexpr uint32_t kNickname = 64;  // the lobby's name field takes 16 characters, at most 4 bytes each
constexpr uint32_t kRoomName = 32;
constexpr uint32_t kPropertyKey = 32;
constexpr uint32_t kTemplate = 64;
constexpr uint32_t kMethod = 64;
constexpr uint32_t kScene = 64;
constexpr uint32_t kReason = 200;
constexpr uint32_t kValues = 16;          // instantiation data or call arguments
constexpr uint32_t kValueText = 255;      // one text value
constexpr uint32_t kValueBytes = 512;     // one bytes value
constexpr uint32_t kStateBytes = 1024;    // one per-tick state payload
constexpr uint32_t kPlayersPerRoom = 32;  // wire ceiling; the relay's own setting is lower
constexpr uint32_t kPropertiesPerPlayer = 16;
constexpr uint32_t kGroupMax = 255;
constexpr uint32_t kHost = 253;           // a node's host name or address
constexpr uint32_t kTicketBytes = 256;    // a hand-over ticket (opaque to the client)
}  // namespace limits

// ---- shared records -------------------------------------------------------------------------

struct Property {
  std::string key;
  int32_t value = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.plain(m.key, 1, limits::kPropertyKey) && v.i32(m.value, INT32_MIN, INT32_MAX);
  }
  friend bool operator==(const Property&, const Property&) = default;
};

struct PlayerRecord {
  ActorId actor = 0;
  std::string nickname;
  std::vector<Property> properties;
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.i32(m.actor, 1, INT32_MAX) && v.plain(m.nickname, 0, limits::kNickname) &&
           v.list(m.properties, limits::kPropertiesPerPlayer);
  }
  friend bool operator==(const PlayerRecord&, const PlayerRecord&) = default;
};

// What an instantiation carries on every peer.
struct SpawnInfo {
  ViewId view = 0;
  std::string template_name;
  Vec3 position;
  Quat rotation;
  uint8_t group = 0;
  std::vector<Value> data;
  bool room_owned = false;
  bool transfer_allowed = false;
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.i32(m.view, 1, INT32_MAX) && v.plain(m.template_name, 1, limits::kTemplate) && v.vec3(m.position) &&
           v.quat(m.rotation) && v.u8(m.group, 0, limits::kGroupMax) && v.values(m.data, limits::kValues) &&
           v.flag(m.room_owned) && v.flag(m.transfer_allowed);
  }
  friend bool operator==(const SpawnInfo&, const SpawnInfo&) = default;
};

// Sent many times a second for every moving object, so it travels quantised: the position in steps of
// kPositionStep (24 bits each, so within ±32768 units; the encoder refuses more), the rotation as a
// unit quaternion in 32 bits (within about 0.2°). A decoded sample holds the quantised values.
struct TransformSample {
  uint32_t time_ms = 0;  // sender's clock; spaces samples for interpolation on the receivers
  Vec3 position;
  Quat rotation;
  uint32_t animator_bits = 0;  // one bit per synchronised animator bool
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.u32(m.time_ms) && v.position(m.position) && v.rotation(m.rotation) && v.u32(m.animator_bits);
  }
  friend bool operator==(const TransformSample&, const TransformSample&) = default;
};

// ---- client → relay ---------------------------------------------------------------------------

struct Hello {
  uint16_t protocol = kProtocolVersion;
  std::string game_version;
  std::string nickname;
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.u16(m.protocol, 1, UINT16_MAX) && v.plain(m.game_version, 1, limits::kVersion) &&
           v.plain(m.nickname, 0, limits::kNickname);
  }
};

struct JoinLobby {
  template <class V, class M>
  static bool fields(V&, M&) { return true; }
};

struct JoinRandom {
  template <class V, class M>
  static bool fields(V&, M&) { return true; }
};

struct CreateRoom {
  std::string name;  // empty: the relay generates one
  uint8_t max_players = 8;
  bool visible = true;
  bool open = true;
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.plain(m.name, 0, limits::kRoomName) && v.u8(m.max_players, 1, limits::kPlayersPerRoom) &&
           v.flag(m.visible) && v.flag(m.open);
  }
};

struct JoinRoom {
  std::string name;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.plain(m.name, 1, limits::kRoomName); }
};

struct LeaveRoom {
  template <class V, class M>
  static bool fields(V&, M&) { return true; }
};

struct SetNickname {
  std::string nickname;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.plain(m.nickname, 0, limits::kNickname); }
};

// A player may write only its own properties; `actor` is checked against the sender.
struct SetProperty {
  ActorId actor = 0;
  Property property;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.actor, 1, INT32_MAX) && v.record(m.property); }
};

struct SetMaster {
  ActorId actor = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.actor, 1, INT32_MAX); }
};

struct Instantiate {
  SpawnInfo spawn;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.record(m.spawn); }
};

struct Destroy {
  ViewId view = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.view, 1, INT32_MAX); }
};

struct DestroyPlayerObjects {
  ActorId actor = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.actor, 1, INT32_MAX); }
};

struct DestroyAll {
  template <class V, class M>
  static bool fields(V&, M&) { return true; }
};

// The sender asks to take the object over for itself. The relay passes the request to the object's
// owner (the master client for an object nobody owns), and moves the object only on its approval.
struct RequestOwnership {
  ViewId view = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.view, 1, INT32_MAX); }
};

// The owner's answer to an OwnershipRequested; it counts only while that request is waiting.
struct AnswerOwnership {
  ViewId view = 0;
  ActorId requester = 0;
  bool granted = false;
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.i32(m.view, 1, INT32_MAX) && v.i32(m.requester, 1, INT32_MAX) && v.flag(m.granted);
  }
};

struct RemoteCall {
  ViewId view = 0;
  std::string method;
  CallTarget target = CallTarget::All;
  ActorId target_actor = 0;  // used by CallTarget::Actor only
  std::vector<Value> args;
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.i32(m.view, 1, INT32_MAX) && v.plain(m.method, 1, limits::kMethod) &&
           v.enumeration(m.target, CallTarget::OwnerOfView) && v.i32(m.target_actor, 0, INT32_MAX) &&
           v.values(m.args, limits::kValues);
  }
};

struct StateUpdate {
  ViewId view = 0;
  ByteView payload;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.view, 1, INT32_MAX) && v.view_bytes(m.payload, limits::kStateBytes); }
};

struct TransformUpdate {
  ViewId view = 0;
  TransformSample sample;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.view, 1, INT32_MAX) && v.record(m.sample); }
};

struct SetScene {
  std::string scene;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.plain(m.scene, 1, limits::kScene); }
};

// ---- relay → client ---------------------------------------------------------------------------

struct Welcome {
  uint32_t client_id = 0;
  uint32_t max_message_bytes = 0;  // the relay's per-packet limit, so the client splits its bundles below it
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.u32(m.client_id) && v.u32(m.max_message_bytes); }
};

struct JoinedLobby {
  template <class V, class M>
  static bool fields(V&, M&) { return true; }
};

// Followed, in order, by one Instantiated for every cached object of the room.
struct JoinedRoom {
  std::string room;
  ActorId actor = 0;
  ActorId master = 0;
  uint8_t max_players = 0;
  bool open = true;
  bool visible = true;
  std::string scene;
  std::vector<PlayerRecord> players;  // by actor number, the joiner included
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.plain(m.room, 1, limits::kRoomName) && v.i32(m.actor, 1, INT32_MAX) && v.i32(m.master, 1, INT32_MAX) &&
           v.u8(m.max_players, 1, limits::kPlayersPerRoom) && v.flag(m.open) && v.flag(m.visible) &&
           v.plain(m.scene, 0, limits::kScene) && v.list(m.players, limits::kPlayersPerRoom);
  }
};

struct JoinRandomFailed {
  std::string reason;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.plain(m.reason, 0, limits::kReason); }
};

// A request the relay refused; `request` is the MessageKind number of the refused request.
struct OperationFailed {
  uint8_t request = 0;
  std::string reason;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.u8(m.request, 0, 255) && v.plain(m.reason, 0, limits::kReason); }
};

struct LeftRoom {
  template <class V, class M>
  static bool fields(V&, M&) { return true; }
};

struct PlayerJoined {
  PlayerRecord player;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.record(m.player); }
};

struct PlayerLeft {
  ActorId actor = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.actor, 1, INT32_MAX); }
};

struct MasterChanged {
  ActorId actor = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.actor, 1, INT32_MAX); }
};

struct PropertyChanged {
  ActorId actor = 0;
  Property property;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.actor, 1, INT32_MAX) && v.record(m.property); }
};

struct NicknameChanged {
  ActorId actor = 0;
  std::string nickname;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.actor, 1, INT32_MAX) && v.plain(m.nickname, 0, limits::kNickname); }
};

struct Instantiated {
  SpawnInfo spawn;
  ActorId creator = 0;  // 0: the room
  ActorId owner = 0;    // 0: nobody; the master client acts for it
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.record(m.spawn) && v.i32(m.creator, 0, INT32_MAX) && v.i32(m.owner, 0, INT32_MAX);
  }
};

struct Destroyed {
  ViewId view = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.view, 1, INT32_MAX); }
};

// Every object in the player's id range is gone.
struct PlayerObjectsDestroyed {
  ActorId actor = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.actor, 1, INT32_MAX); }
};

struct AllObjectsDestroyed {
  template <class V, class M>
  static bool fields(V&, M&) { return true; }
};

struct OwnerChanged {
  ViewId view = 0;
  ActorId owner = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.view, 1, INT32_MAX) && v.i32(m.owner, 0, INT32_MAX); }
};

// Another player asks for an object this client acts for; it answers with AnswerOwnership.
struct OwnershipRequested {
  ViewId view = 0;
  ActorId requester = 0;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.view, 1, INT32_MAX) && v.i32(m.requester, 1, INT32_MAX); }
};

struct RemoteCallRelayed {
  ActorId sender = 0;  // stamped by the relay
  ViewId view = 0;
  std::string method;
  std::vector<Value> args;
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.i32(m.sender, 1, INT32_MAX) && v.i32(m.view, 1, INT32_MAX) && v.plain(m.method, 1, limits::kMethod) &&
           v.values(m.args, limits::kValues);
  }
};

struct StateRelayed {
  ViewId view = 0;
  ByteView payload;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.view, 1, INT32_MAX) && v.view_bytes(m.payload, limits::kStateBytes); }
};

struct TransformRelayed {
  ViewId view = 0;
  TransformSample sample;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.i32(m.view, 1, INT32_MAX) && v.record(m.sample); }
};

struct SceneChanged {
  std::string scene;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.plain(m.scene, 1, limits::kScene); }
};

// Sent just before the relay closes the connection; `cause` is a DisconnectCause number.
struct Kick {
  uint8_t cause = 0;
  std::string reason;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.u8(m.cause, 0, 255) && v.plain(m.reason, 0, limits::kReason); }
};

// ---- hand-over between the nodes of a region ---------------------------------------------------

// Shown to the node a client was sent to: the ticket the entry node gave it (relay → client
// MoveToNode), good for one room join or creation there, once, for a short time.
struct RedeemTicket {
  ByteView ticket;
  template <class V, class M>
  static bool fields(V& v, M& m) { return v.view_bytes(m.ticket, limits::kTicketBytes); }
};

// The room asked for lives on (or is to be made on) another node of the region: the client
// connects there and redeems the ticket instead of waiting for JoinedRoom here.
struct MoveToNode {
  std::string host;
  uint16_t port = 0;
  ByteView ticket;
  template <class V, class M>
  static bool fields(V& v, M& m) {
    return v.plain(m.host, 1, limits::kHost) && v.u16(m.port, 1, UINT16_MAX) &&
           v.view_bytes(m.ticket, limits::kTicketBytes);
  }
};

}  // namespace rf::room
