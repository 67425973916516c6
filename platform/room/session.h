#pragma once
// The room service's client, independent of the engine: connection, lobby and rooms, players and
// their properties, networked objects and their owners, remote calls and the two unreliable streams.
//
// Threading: one thread (the game's main thread) makes every call.
//
// Delivery: poll() pumps the transport and only stores what arrived. next_event() hands out one event
// at a time and applies it to the session's own view of the room at that moment, so a caller that
// holds events back (a level load, a paused queue) also holds back their effect on players(), owners
// and the like; held events are never dropped. The local player's own requests take effect at once.
//
// Offline mode runs the relay's own room logic in-process: it reports itself connected at once, a
// created room is created and joined before create_room() returns, and disconnect() switches offline
// mode off and reports a disconnection at once.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection_state.h"
#include "local_link.h"
#include "receive_limits.h"
#include "region_config.h"
#include "room_mirror.h"
#include "session_events.h"
#include "session_inbox.h"
#include "session_outbox.h"
#include "transport.h"

namespace rf::room {

struct SessionSettings {
  TransportSettings transport;            // timeouts and ENet limits of the online connection
  uint32_t max_held_packets = 100000;     // undelivered incoming packets; beyond: disconnect, MessageQueueFull
  ReceiveLimits receive;                  // what a relay may make this client hold (online)
  uint32_t keep_alive_background_ms = 0;  // 0: no longer than peer_timeout_ms while backgrounded
  relay::RelayLimits offline_limits = default_offline_limits();  // the local room logic's limits
  // The local room logic's time. The engine glue passes the frame clock, so that an offline match
  // does not depend on the machine's speed; empty: the steady clock (engine-free use).
  MillisecondClock offline_clock;
  // The game's remote calls (call_table_file.h): what this side sends, and what the offline room
  // allows. Null: none, so every call is refused.
  SharedCallTable calls;
};

struct RoomSettings {
  std::string name;  // empty: the relay chooses one
  uint8_t max_players = 8;
  bool visible = true;
  bool open = true;
};

struct InstantiateRequest {
  std::string template_name;
  Vec3 position;
  Quat rotation;
  uint8_t group = 0;
  std::vector<Value> data;
  bool room_owned = false;        // made by the master client, outlives every player
  bool transfer_allowed = false;  // the template lets other players take it over on request
  ViewId view = 0;                // 0: allocate one
};

// The result of a remote call: whether it went out, and the local copy the caller must run now
// (calls to all, calls addressed to the local player or to the owner of an object it owns).
struct [[nodiscard]] CallOutcome {
  bool sent = false;
  std::optional<event::RemoteCallReceived> run_locally;
};

struct TrafficCounters {
  uint64_t messages_sent = 0;
  uint64_t messages_received = 0;
  uint32_t round_trip_ms = 0;
};

using TransportFactory = std::function<std::unique_ptr<ClientTransport>(const TransportSettings&)>;

class Session {
 public:
  // `online` makes the transport of every online connection; without it the relay's address decides
  // (ENet, or WebSocket for a ws:// address).
  explicit Session(SessionSettings settings = {}, TransportFactory online = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ---- connection ----
  [[nodiscard]] bool connect(const Endpoint& relay, std::string_view game_version);
  // Resolves the region first; an unknown code reports ConnectionFailed(InvalidRegion).
  [[nodiscard]] bool connect_to_region(const RegionConfig& regions, std::string_view region, std::string_view game_version);
  void disconnect();
  // On: ends any online connection at once (what it still had queued is discarded and no
  // disconnection is reported for it), then connects to the local room logic.
  void set_offline_mode(bool on);
  bool offline_mode() const { return offline_; }
  bool is_connected() const;
  bool in_lobby() const { return state_ == ConnectionState::JoinedLobby; }
  bool in_room() const { return state_ == ConnectionState::Joined; }
  bool is_master() const { return in_room() && mirror_.master() == mirror_.local(); }
  ConnectionState state() const { return state_; }
  std::string_view state_name() const { return connection_state_name(state_); }

  void set_keep_alive_background_ms(uint32_t ms);
  uint32_t keep_alive_background_ms() const { return settings_.keep_alive_background_ms; }
  // While backgrounded the connection tolerates a silent relay for the keep-alive time.
  void set_backgrounded(bool backgrounded);
  // Publishes the scene the master client is loading, so that the others can follow (the caller
  // decides whether scene sync is on). False outside a room, offline, or when not the master.
  [[nodiscard]] bool publish_scene(const std::string& scene);

  // ---- rooms ----
  [[nodiscard]] bool join_random();
  [[nodiscard]] bool create_room(const std::string& name);
  [[nodiscard]] bool create_room(const RoomSettings& settings);
  [[nodiscard]] bool join_room(const std::string& name);
  [[nodiscard]] bool leave_room();
  const std::string& room_name() const { return mirror_.name(); }
  uint8_t room_max_players() const { return mirror_.max_players(); }

  // ---- players ----
  ActorId local_actor() const { return mirror_.local(); }
  const PlayerInfo* local_player() const { return mirror_.player(mirror_.local()); }
  const std::vector<PlayerInfo>& players() const { return mirror_.players(); }  // by actor number
  std::vector<const PlayerInfo*> others() const;
  const PlayerInfo* player(ActorId actor) const { return mirror_.player(actor); }
  // The player after `actor` in actor order, wrapping to the lowest; null when nobody else is there.
  const PlayerInfo* next_player(ActorId actor) const { return mirror_.player(mirror_.next_after(actor)); }
  const PlayerInfo* next_after_local() const { return next_player(mirror_.local()); }
  ActorId master_actor() const { return in_room() ? mirror_.master() : 0; }
  // Ignored (false) outside a room, in offline mode, and when this is not the master client.
  [[nodiscard]] bool set_master(ActorId actor);
  // False (nothing changed) for text over limits::kNickname bytes, not UTF-8 or holding a control character.
  [[nodiscard]] bool set_nickname(const std::string& nickname);
  const std::string& nickname() const { return nickname_; }
  [[nodiscard]] bool set_property(const std::string& key, int32_t value);
  std::optional<int32_t> property(ActorId actor, std::string_view key) const;

  // ---- networked objects ----
  ViewId allocate_view_id();       // in the local player's range; 0 when full or not in a room
  ViewId allocate_room_view_id();  // 100..999; master client only
  // Creates a networked object; returns its id at once (0: refused). The caller creates its own copy.
  ViewId instantiate(const InstantiateRequest& request);
  [[nodiscard]] bool destroy(ViewId view);
  // Destroys the local player's own objects (`actor` must be the local player).
  [[nodiscard]] bool destroy_player_objects(ActorId actor);
  [[nodiscard]] bool destroy_all();
  const ObjectInfo* object(ViewId view) const { return mirror_.object(view); }
  // True when this peer acts for the object: it owns it, or nobody does and this is the master client.
  bool is_mine(ViewId view) const;
  ActorId owner(ViewId view) const { return mirror_.owner(view); }  // 0: nobody; -1: no such view
  // Asks for the object for the local player. The relay asks its owner (the master client for a
  // room object); an approval arrives as OwnerChanged, a refusal as nothing. Repeated asks for the
  // same object within kOwnershipRetryMs are not sent again.
  [[nodiscard]] bool request_ownership(ViewId view);
  // The answer to an OwnershipRequested event.
  [[nodiscard]] bool answer_ownership(ViewId view, ActorId requester, bool granted);
  static constexpr uint64_t kOwnershipRetryMs = 500;

  // ---- remote calls and streams ----
  // `target_actor` is used with CallTarget::Actor only. Outside a room, and for a call that the table
  // of remote calls (remote_calls.h) does not declare with these arguments, nothing is sent or run.
  CallOutcome call(ViewId view, const std::string& method, CallTarget target, std::vector<Value> args,
                   ActorId target_actor = 0);
  [[nodiscard]] bool send_state(ViewId view, ByteView payload);
  [[nodiscard]] bool send_transform(ViewId view, const TransformSample& sample);

  // ---- pump ----
  // Sends what is queued, pumps the transport and stores what arrived. Never delivers anything.
  void poll();
  // Sends what is queued now.
  void flush();
  // The next event in arrival order, applied to the session's view of the room as it is handed out.
  // At most `max_messages` of what arrived are taken to find it (many messages make no event, e.g.
  // outside a room), so that a caller on a budget stays on it.
  std::optional<Event> next_event(uint64_t max_messages = UINT64_MAX);
  bool has_events() const { return !ready_.empty() || !inbox_.empty(); }
  uint64_t malformed_received() const { return inbox_.malformed(); }
  // Message bytes taken from what arrived since the session began; for per-frame budgets.
  uint64_t bytes_taken() const { return inbox_.bytes_taken(); }
  uint64_t messages_received() const { return messages_received_; }  // relay messages applied
  // Incoming packets and bytes waiting to be handed out.
  size_t held_packets() const { return inbox_.size(); }
  uint64_t held_bytes() const { return inbox_.held_bytes(); }
  const SessionSettings& settings() const { return settings_; }
  // Messages queued for the relay and messages applied from it since the session began, and the
  // transport's round trip (0 offline); read-only, for the developer overlay.
  TrafficCounters traffic() const;
  // The online transport's measurements; zeros offline or when not connected.
  TransportStats transport_stats() const { return transport_ && !offline_ ? transport_->stats() : TransportStats{}; }

 private:
  [[nodiscard]] bool connect_with(std::unique_ptr<ClientTransport> transport, const Endpoint& relay);
  std::unique_ptr<ClientTransport> make_transport(const Endpoint& relay) const;
  MillisecondClock offline_clock() const;
  uint64_t now_ms() const;
  bool can_enter_room() const;
  template <class M>
  // False without a connection (its end is reported as events) or when the outbox refuses the
  // message; the protocol's own steps go on either way, so this one result may be dropped.
  bool send(const M& message, Delivery delivery = Delivery::Reliable);
  void after_request();
  void pump_offline();
  void apply(SessionInbox::Item& item);
  void apply_transport_up();
  void apply_transport_down(DisconnectCause cause);
  void apply_failure(const OperationFailed& failed);
  void back_to_master();
  // The entry node sent us to another node of its region: connect there and redeem the ticket.
  void move_to_node(const MoveToNode& move);
  void fail_move(std::string_view reason);
  void emit(Event event) { ready_.push_back(std::move(event)); }
  void end_connection();
  // The relay went past what this client accepts: the connection ends now, and whatever else it
  // sent is void.
  void drop_relay(DisconnectCause cause, std::string reason);
  // Whether the room may take one more player, object or property; false drops the relay.
  bool room_takes_player(const PlayerRecord& record);
  bool room_takes_object(const SpawnInfo& spawn);
  bool room_takes_property(ActorId actor, const Property& property);
  ViewId allocate_in(ViewId first, ViewId last, ViewId& cursor);

  struct Apply;  // the visitor applying each relay message

  SessionSettings settings_;
  TransportFactory online_factory_;
  std::unique_ptr<ClientTransport> transport_;
  ConnectionState state_ = ConnectionState::Uninitialized;
  bool offline_ = false;
  bool leaving_by_request_ = false;
  bool lobby_ = false;  // the relay has us in its lobby (a failed join returns there)
  bool backgrounded_ = false;
  std::string game_version_;
  std::string nickname_;
  DisconnectCause kick_cause_ = DisconnectCause::None;
  std::string kick_reason_;
  RoomMirror mirror_;
  SessionOutbox outbox_;
  SessionInbox inbox_;
  std::deque<Event> ready_;  // events already applied, waiting to be handed out
  std::vector<TransportEvent> scratch_events_;
  ViewId next_player_view_ = 0;  // allocation cursors; 0: start of the range
  ViewId next_room_view_ = 0;
  std::map<ViewId, uint64_t> ownership_asked_;  // when each outstanding request went out
  uint64_t messages_sent_ = 0, messages_received_ = 0;
  // Hand-over to another node: the room request under way, and the ticket to show there.
  MessageKind room_request_ = MessageKind::JoinRandom;
  bool moving_ = false;      // connecting to the node we were sent to, until it says welcome
  bool redeeming_ = false;   // the ticket is shown; a refusal fails the room request
  EndpointScheme scheme_ = EndpointScheme::Enet;  // how the entry node was reached; a hand-over keeps it
  std::vector<uint8_t> ticket_;
};

}  // namespace rf::room
