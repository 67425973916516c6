#pragma once
// The room service as the game sees it: an engine module over a room session. It makes the
// networked objects (templates with a network view), routes remote calls, per-tick state and
// transform/animator sync, and delivers room events to the scene's behaviours. Everything
// happens on the main thread: incoming messages are handled in before_frame, in order, unless
// the queue is paused or a level load holds it (held messages are delivered later, never lost);
// state and transforms of owned objects are sent in after_frame at the send rate.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/room/connection_state.h"
#include "platform/room/network_view.h"
#include "platform/room/receive_limits.h"
#include "platform/room/region_config.h"
#include "platform/roomlogic/remote_calls.h"
#include "platform/room/room_events.h"
#include "platform/room/session_events.h"
#include "platform/room/transform_interpolator.h"
#include "platform/roomlogic/disconnect_cause.h"
#include "platform/roomlogic/relay_limits.h"

namespace rf::room {

class Session;
struct PlayerInfo;
struct TrafficCounters;  // session.h

struct Player {
  ActorId actor = 0;
  std::string nickname;
  bool is_local = false;
  bool is_master = false;
  std::map<std::string, int32_t> properties;
  int32_t property(const std::string& key, int32_t fallback = 0) const {
    auto it = properties.find(key);
    return it == properties.end() ? fallback : it->second;
  }
};

struct RoomOptions {
  std::string name;  // empty: the relay makes one up
  int max_players = 8;
  bool visible = true;
  bool open = true;
};

struct RoomClientSettings {
  float send_rate = 20;           // state and transform sends per second
  InterpolationSettings interpolation;  // how remote copies trail their owners (an adaptive jitter buffer)
  std::optional<relay::RelayLimits> offline_limits;  // the local room's limits; unset: the built-in ones
  ReceiveLimits receive;  // what a relay may make this client hold, and the events handled per frame
  SharedCallTable calls;  // the game's remote calls (call_table_file.h); null: none is sent
};

// What the last frame's delivery handled, and what it left waiting (online; offline nothing is budgeted).
struct DeliveryStats {
  uint32_t events = 0;        // events handed to the game
  uint32_t copies = 0;        // of them, Instantiated events
  uint64_t messages = 0;      // relay messages taken (some make no event, some several)
  uint64_t bytes = 0;         // message bytes taken from the session
  bool budget_used = false;   // the frame stopped at a budget with events still waiting
  size_t held_packets = 0;    // packets still waiting after the frame
  uint64_t held_bytes = 0;
};

// The connection's quality as this client sees it (see net_stats()).
struct NetStats {
  bool connected = false;           // online and connected to a relay
  uint32_t ping_ms = 0;             // round trip to the relay (the transport's smoothed estimate)
  uint32_t jitter_ms = 0;           // how much the round trip varies (its mean deviation)
  double loss = 0;                  // share of reliable packets the transport had to send again
  double stream_loss = 0;           // share of remote copies' transform samples that never came (last 10 s)
  double bytes_in_per_s = 0;        // datagram bytes, transport headers included, over the last second
  double bytes_out_per_s = 0;
  uint64_t bytes_in = 0, bytes_out = 0;  // since this connection began
  double interpolation_delay_ms = 0;     // how far behind the least-delayed sample remote copies are shown (mean)
  size_t remote_copies = 0;              // remote copies being interpolated
};

class RoomClient : public EngineModule {
 public:
  RoomClient(Engine& engine, RegionConfig regions, RoomClientSettings settings = {});
  ~RoomClient() override;

  // --- connection ---
  [[nodiscard]] bool connect(const std::string& region, const std::string& game_version);
  void disconnect();
  bool offline_mode() const;
  void set_offline_mode(bool on);
  bool connected() const;
  bool in_lobby() const;
  bool in_room() const;
  bool is_master() const;
  ConnectionState state() const;
  std::string_view state_name() const { return connection_state_name(state()); }
  // Why the last connection ended, and the relay's words if it said any; None before the first end.
  DisconnectCause last_disconnect_cause() const { return last_cause_; }
  const std::string& last_disconnect_reason() const { return last_reason_; }
  // The cause of the last connection that was up (it had reached the relay) and ended without this
  // client asking, not yet taken; taking it clears it, so a notice is given once per loss.
  std::optional<DisconnectCause> take_loss() { return std::exchange(unreported_loss_, std::nullopt); }
  void set_keep_alive_background(float seconds);
  void set_auto_scene_sync(bool on) { auto_scene_sync_ = on; }
  bool auto_scene_sync() const { return auto_scene_sync_; }
  // Loads a scene while holding incoming messages until it is loaded; as master in a room with
  // scene sync on, publishes the scene to the room.
  void load_level(const std::string& scene);
  void pause_queue() { queue_paused_ = true; }
  void resume_queue() { queue_paused_ = false; }
  bool queue_paused() const { return queue_paused_; }

  // --- rooms and players ---
  [[nodiscard]] bool join_random();
  [[nodiscard]] bool create_room(const RoomOptions& options);
  [[nodiscard]] bool leave_room();
  std::string room_name() const;
  // Players are snapshots taken at the call: they do not follow later changes.
  std::optional<Player> local_player() const;
  ActorId local_actor() const;  // 0 outside a room
  std::vector<Player> players() const;  // by actor number
  std::vector<Player> others() const;
  std::optional<Player> player(ActorId actor) const;
  // The player after `p` in actor order, wrapping to the lowest; none when nobody else is there.
  std::optional<Player> next_player(const Player& p) const;
  [[nodiscard]] bool set_master(ActorId actor);
  void set_nickname(std::string nickname);
  std::string nickname() const;
  void set_local_property(const std::string& key, int32_t value);

  // --- networked objects ---
  // Makes a networked object owned by the local player (or by the room) at once; its copies
  // appear on the other peers. Null when not in a room or the template cannot be made.
  SceneObject* instantiate(std::string_view template_name, ::rf::Vec3 position, ::rf::Quat rotation,
                           int group = 0, std::vector<Value> data = {});
  SceneObject* instantiate_room_object(std::string_view template_name, ::rf::Vec3 position, ::rf::Quat rotation,
                                       int group = 0, std::vector<Value> data = {});
  NetworkView* find_view(ViewId id) const;
  void destroy(NetworkView& view);
  void destroy_player_objects(ActorId actor);
  void destroy_all();
  // Asks for the object for the local player; its owner's transfer rule decides (see NetworkView).
  void request_ownership(NetworkView& view);

  // --- connection quality ---
  NetStats net_stats() const;
  const DeliveryStats& delivery() const { return delivery_; }

  // Used by NetworkView.
  void send_call(NetworkView& view, std::string_view method, CallTarget target, ActorId actor, const CallArgs& args);
  void view_created(NetworkView& view);
  void view_destroyed(NetworkView& view);

  // EngineModule
  void before_frame(Engine& engine) override;
  void after_frame(Engine& engine) override;
  void scene_loaded(Engine& engine, std::string_view scene) override;

  Session& session() { return *session_; }
  // Messages sent and received and the round trip, for the developer overlay.
  TrafficCounters traffic() const;

 private:
  struct Impl;
  SceneObject* make_copy(const SpawnInfo& spawn, ActorId creator, ActorId owner);
  SceneObject* instantiate_as(std::string_view template_name, ::rf::Vec3 position, ::rf::Quat rotation, int group,
                              std::vector<Value> data, bool room_owned);
  void destroy_local_copies(const std::vector<ViewId>& ids);
  void forget_networked_objects();
  Player snapshot(const PlayerInfo& info) const;
  bool holding() const;
  void deliver_events();
  void send_owned_state();
  void interpolate();
  void deliver_state(NetworkView& view, const std::vector<uint8_t>& payload);
  void sample_traffic();
  void for_each_handler(const std::function<void(RoomEventHandler&)>& fn);
  void handle(event::ConnectedToMaster&);
  void handle(event::JoinedLobby&);
  void handle(event::JoinedRoom&);
  void handle(event::JoinRandomFailed&);
  void handle(event::CreateRoomFailed&);
  void handle(event::JoinRoomFailed&);
  void handle(event::LeftRoom&);
  void handle(event::Disconnected&);
  void handle(event::ConnectionFailed&);
  void handle(event::PlayerJoined&);
  void handle(event::PlayerLeft&);
  void handle(event::MasterChanged&);
  void handle(event::PropertyChanged&);
  void handle(event::NicknameChanged&);
  void handle(event::Instantiated&);
  void handle(event::Destroyed&);
  void handle(event::OwnerChanged&);
  void handle(event::RemoteCallReceived&);
  void handle(event::StateReceived&);
  void handle(event::TransformReceived&);
  void handle(event::SceneChanged&);
  void handle(event::OperationRefused&);
  void handle(event::OwnershipRequested&);

  Engine& engine_;
  RegionConfig regions_;
  RoomClientSettings settings_;
  std::unique_ptr<Session> session_;
  bool auto_scene_sync_ = false;
  bool queue_paused_ = false;
  bool level_loading_ = false;
  DisconnectCause last_cause_ = DisconnectCause::None;
  std::string last_reason_;
  bool reached_relay_ = false;  // the current connection has been up
  std::optional<DisconnectCause> unreported_loss_;
  DeliveryStats delivery_;
  std::unique_ptr<Impl> impl_;
};

// Registers the "NetworkView" component type.
void register_room_components(ComponentRegistry& registry);

}  // namespace rf::room
