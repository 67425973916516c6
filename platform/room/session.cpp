#include "session.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "enet_transport.h"
#include "ws_transport.h"
#include "local_link.h"
#include "remote_calls.h"
#include "view_ids.h"

namespace rf::room {
namespace {

// Offline mode answers synchronously; this only bounds a request/answer chain that never settles.
constexpr int kMaxOfflineRounds = 64;
constexpr size_t kMinPacketLimit = 256;
// Until the relay says otherwise (in Welcome), packets stay within its default limit.
constexpr size_t kDefaultPacketLimit = 4096;
constexpr const char* kOfflineVersion = "offline";

}  // namespace

// ---- applying what the relay says ---------------------------------------------------------------

struct Session::Apply {
  Session& s;

  void operator()(const std::monostate&) {}
  void operator()(const Welcome& m) {
    s.outbox_.set_packet_limit(std::max<size_t>(m.max_message_bytes, kMinPacketLimit));
    if (s.moving_) {
      // The node the room lives on: show the ticket; JoinedRoom follows as for any join.
      s.moving_ = false;
      s.redeeming_ = true;
      s.send(RedeemTicket{ByteView(s.ticket_)});
      s.state_ = ConnectionState::Joining;
      return;
    }
    s.state_ = ConnectionState::ConnectedToMaster;
    s.emit(event::ConnectedToMaster{});
    // Online, the client enters the default lobby by itself; the local room has no lobby.
    if (!s.offline_) s.send(JoinLobby{});
  }
  void operator()(const JoinedLobby&) {
    s.lobby_ = true;
    if (s.state_ == ConnectionState::ConnectedToMaster) s.state_ = ConnectionState::JoinedLobby;
    s.emit(event::JoinedLobby{});
  }
  void operator()(const JoinedRoom& m) {
    if (!s.offline_ && m.players.size() > std::min<size_t>(m.max_players, s.settings_.receive.max_players_per_room))
      return s.drop_relay(DisconnectCause::RoomLimitExceeded,
                          "the relay announced " + std::to_string(m.players.size()) + " players in a room for " +
                              std::to_string(m.max_players));
    s.redeeming_ = false;
    s.ticket_.clear();
    s.mirror_.enter(m);
    s.lobby_ = false;
    s.next_player_view_ = 0;
    s.next_room_view_ = 0;
    s.ownership_asked_.clear();
    s.state_ = ConnectionState::Joined;
    s.emit(event::JoinedRoom{m.room, m.actor, m.master});
  }
  void operator()(const JoinRandomFailed& m) {
    s.back_to_master();
    s.emit(event::JoinRandomFailed{m.reason});
  }
  void operator()(const OperationFailed& m) { s.apply_failure(m); }
  void operator()(const LeftRoom&) {
    s.mirror_.clear();
    s.state_ = ConnectionState::ConnectedToMaster;
    s.emit(event::LeftRoom{});
    if (!s.offline_) s.send(JoinLobby{});
  }
  void operator()(const PlayerJoined& m) {
    if (!s.mirror_.active() || !s.room_takes_player(m.player)) return;
    s.mirror_.add_player(m.player);
    s.emit(event::PlayerJoined{m.player.actor});
  }
  void operator()(const PlayerLeft& m) {
    if (!s.mirror_.active()) return;
    s.mirror_.remove_player(m.actor);
    s.emit(event::PlayerLeft{m.actor});
  }
  void operator()(const MasterChanged& m) {
    if (!s.mirror_.active()) return;
    s.mirror_.set_master(m.actor);
    s.emit(event::MasterChanged{m.actor});
  }
  void operator()(const PropertyChanged& m) {
    if (!s.mirror_.active() || !s.room_takes_property(m.actor, m.property)) return;
    s.mirror_.set_property(m.actor, m.property);
    s.emit(event::PropertyChanged{m.actor, m.property.key, m.property.value});
  }
  void operator()(const NicknameChanged& m) {
    if (!s.mirror_.active()) return;
    s.mirror_.set_nickname(m.actor, m.nickname);
    s.emit(event::NicknameChanged{m.actor, m.nickname});
  }
  void operator()(const Instantiated& m) {
    if (!s.mirror_.active() || !s.room_takes_object(m.spawn)) return;
    s.mirror_.add_object(m.spawn, m.creator, m.owner);
    s.emit(event::Instantiated{m.spawn, m.creator, m.owner});
  }
  void operator()(const Destroyed& m) {
    if (s.mirror_.remove_object(m.view)) s.emit(event::Destroyed{m.view});
  }
  void operator()(const PlayerObjectsDestroyed& m) {
    for (ViewId view : s.mirror_.remove_player_objects(m.actor)) s.emit(event::Destroyed{view});
  }
  void operator()(const AllObjectsDestroyed&) {
    for (ViewId view : s.mirror_.remove_all_objects()) s.emit(event::Destroyed{view});
  }
  void operator()(const OwnerChanged& m) {
    s.ownership_asked_.erase(m.view);
    const ActorId previous = s.mirror_.set_owner(m.view, m.owner);
    if (previous >= 0) s.emit(event::OwnerChanged{m.view, previous, m.owner});
  }
  void operator()(const OwnershipRequested& m) {
    if (s.mirror_.active()) s.emit(event::OwnershipRequested{m.view, m.requester});
  }
  void operator()(const RemoteCallRelayed& m) {
    if (s.mirror_.active()) s.emit(event::RemoteCallReceived{m.sender, m.view, m.method, m.args});
  }
  void operator()(const StateRelayed& m) {
    if (s.mirror_.active()) s.emit(event::StateReceived{m.view, {m.payload.begin(), m.payload.end()}});
  }
  void operator()(const TransformRelayed& m) {
    if (s.mirror_.active()) s.emit(event::TransformReceived{m.view, m.sample});
  }
  void operator()(const SceneChanged& m) {
    if (!s.mirror_.active()) return;
    s.mirror_.set_scene(m.scene);
    s.emit(event::SceneChanged{m.scene});
  }
  void operator()(const MoveToNode& m) { s.move_to_node(m); }
  void operator()(const Kick& m) {
    // The disconnection that follows is reported with the relay's cause and words.
    s.kick_cause_ = disconnect_cause_from_number(m.cause);
    s.kick_reason_ = m.reason;
  }
};

Session::Session(SessionSettings settings, TransportFactory online)
    : settings_(settings),
      online_factory_(std::move(online)),
      inbox_(settings.max_held_packets, settings.receive.max_held_bytes) {
}

std::unique_ptr<ClientTransport> Session::make_transport(const Endpoint& relay) const {
  if (online_factory_) return online_factory_(settings_.transport);
  if (relay.scheme == EndpointScheme::WebSocket) return std::make_unique<WsClientTransport>(settings_.transport);
  return std::make_unique<EnetClientTransport>(settings_.transport);
}

MillisecondClock Session::offline_clock() const {
  if (settings_.offline_clock) return settings_.offline_clock;
  return [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
}

Session::~Session() {
  if (transport_) {
    // A goodbye, so that the relay frees the place at once instead of waiting for a timeout.
    outbox_.flush(*transport_);
    transport_->disconnect();
    transport_->flush();
  }
}

// ---- connection ---------------------------------------------------------------------------------

bool Session::connect(const Endpoint& relay, std::string_view game_version) {
  if (offline_ || transport_) return false;
  if (game_version.empty() || game_version.size() > limits::kVersion || !is_plain_text(game_version)) {
    emit(event::ConnectionFailed{DisconnectCause::InvalidVersion});
    emit(event::Disconnected{DisconnectCause::InvalidVersion, "bad game version"});
    return false;
  }
  game_version_ = std::string(game_version);
  scheme_ = relay.scheme;
  return connect_with(make_transport(relay), relay);
}

// Like connect, reports a refusal both through the return value and as events: ConnectionFailed,
// then Disconnected.
bool Session::connect_to_region(const RegionConfig& regions, std::string_view region, std::string_view game_version) {
  if (offline_ || transport_) return false;
  const std::vector<Endpoint> entries = regions.entry_nodes(region);
  if (entries.empty()) {
    emit(event::ConnectionFailed{DisconnectCause::InvalidRegion});
    emit(event::Disconnected{DisconnectCause::InvalidRegion, "unknown region '" + std::string(region) + "'"});
    return false;
  }
  // Any entry node of the region will do; spreading the first connects spreads the entry load.
  const size_t pick = entries.size() == 1 ? 0 : std::random_device{}() % entries.size();
  return connect(entries[pick], game_version);
}

// Shared by online and offline connections. It drops what is left of an earlier connection's kick,
// request flag and queued messages before opening the new transport. Success means only that
// connecting has begun; Hello waits for the transport's Connected event.
bool Session::connect_with(std::unique_ptr<ClientTransport> transport, const Endpoint& relay) {
  transport_ = std::move(transport);
  state_ = ConnectionState::PeerCreated;
  kick_cause_ = DisconnectCause::None;
  kick_reason_.clear();
  leaving_by_request_ = false;
  lobby_ = false;
  outbox_.clear();
  outbox_.set_packet_limit(kDefaultPacketLimit);
  DisconnectCause failure = DisconnectCause::None;
  if (!transport_->connect(relay, failure)) {
    transport_.reset();
    state_ = ConnectionState::Disconnected;
    emit(event::ConnectionFailed{failure});
    emit(event::Disconnected{failure, {}});
    return false;
  }
  state_ = ConnectionState::ConnectingToMasterserver;
  // The timeout is set on the transport object, so a new transport has to be told again that the
  // application is in the background.
  if (backgrounded_) set_backgrounded(true);
  return true;
}

// Offline, this ends at once and queues the event itself. Online, it sends what is queued, says
// goodbye and waits: the mirror and transport stay until the transport's Disconnected event is
// applied, and leaving_by_request_ then makes the reported cause the client's own choice.
void Session::disconnect() {
  if (offline_) {
    offline_ = false;
    end_connection();
    emit(event::Disconnected{DisconnectCause::DisconnectByClientLogic, {}});
    return;
  }
  if (!transport_ || state_ == ConnectionState::Disconnecting) return;
  outbox_.flush(*transport_);
  state_ = ConnectionState::Disconnecting;
  leaving_by_request_ = true;
  transport_->disconnect();
  transport_->flush();
}

// Raises no event and leaves ready_ alone; callers decide what is reported and whether events
// already queued are still delivered.
void Session::end_connection() {
  if (transport_) {
    transport_->disconnect();
    transport_->flush();
  }
  transport_.reset();
  mirror_.clear();
  outbox_.clear();
  inbox_.clear();
  lobby_ = false;
  state_ = ConnectionState::Disconnected;
}

void Session::set_offline_mode(bool on) {
  if (on == offline_) return;
  if (!on) {
    offline_ = false;
    end_connection();
    return;
  }
  // The game has moved on to the local room: whatever the online connection still had to say is void.
  end_connection();
  ready_.clear();
  offline_ = true;
  if (game_version_.empty()) game_version_ = kOfflineVersion;
  // A refusal is reported as ConnectionFailed and Disconnected, as online.
  (void)connect_with(std::make_unique<LocalLink>(settings_.offline_limits, settings_.calls, offline_clock()), Endpoint{"local", 0});
  pump_offline();
}

// Offline, the link existing is enough. Online, the connecting, authenticating and disconnecting
// states do not count, while a room request under way does.
bool Session::is_connected() const {
  if (offline_) return transport_ != nullptr;
  switch (state_) {
    case ConnectionState::ConnectedToMaster:
    case ConnectionState::JoinedLobby:
    case ConnectionState::Joining:
    case ConnectionState::Joined:
    case ConnectionState::Leaving: return true;
    default: return false;
  }
}

void Session::set_keep_alive_background_ms(uint32_t ms) {
  settings_.keep_alive_background_ms = ms;
  if (backgrounded_) set_backgrounded(true);
}

void Session::set_backgrounded(bool backgrounded) {
  backgrounded_ = backgrounded;
  if (!transport_) return;
  const uint32_t normal = settings_.transport.peer_timeout_ms;
  // The background value can only lengthen the timeout: with 10000 normal and 60000 to keep alive
  // the result is 60000, with 5000 it stays 10000.
  transport_->set_peer_timeout_ms(backgrounded ? std::max(normal, settings_.keep_alive_background_ms) : normal);
}

// The mirror's scene does not change here but when the relay's SceneChanged is applied; set_master
// waits for MasterChanged in the same way.
bool Session::publish_scene(const std::string& scene) {
  if (offline_ || !is_master()) return false;
  return send(SetScene{scene});
}

// ---- rooms ----------------------------------------------------------------------------------------

bool Session::can_enter_room() const {
  return state_ == ConnectionState::ConnectedToMaster || state_ == ConnectionState::JoinedLobby;
}

bool Session::join_random() {
  if (!can_enter_room() || !send(JoinRandom{})) return false;
  // The state must change before after_request. Offline, that call may already apply JoinedRoom,
  // and setting Joining afterwards would overwrite Joined. The other room requests keep the same
  // order.
  state_ = ConnectionState::Joining;
  // If the join is moved to another node and fails there, fail_move uses this to raise the failure
  // event that matches what the game asked for.
  room_request_ = MessageKind::JoinRandom;
  after_request();
  return true;
}

bool Session::create_room(const std::string& name) {
  RoomSettings settings;
  settings.name = name;
  return create_room(settings);
}

bool Session::create_room(const RoomSettings& settings) {
  if (!can_enter_room() || !send(CreateRoom{settings.name, settings.max_players, settings.visible, settings.open}))
    return false;
  state_ = ConnectionState::Joining;
  room_request_ = MessageKind::CreateRoom;
  after_request();
  return true;
}

bool Session::join_room(const std::string& name) {
  if (!can_enter_room() || !send(JoinRoom{name})) return false;
  state_ = ConnectionState::Joining;
  room_request_ = MessageKind::JoinRoom;
  after_request();
  return true;
}

bool Session::leave_room() {
  if (!in_room() || !send(LeaveRoom{})) return false;
  // The mirror stays filled until LeftRoom is applied, so the room can still be read in the
  // meantime.
  state_ = ConnectionState::Leaving;
  after_request();
  return true;
}

void Session::move_to_node(const MoveToNode& move) {
  if (offline_ || state_ != ConnectionState::Joining || redeeming_) return;  // only an answer to our own request
  ticket_.assign(move.ticket.begin(), move.ticket.end());
  // The entry node has nothing more to say to us: leave it without a disconnection event.
  if (transport_) {
    transport_->disconnect();
    transport_->flush();
  }
  transport_.reset();
  inbox_.clear();
  outbox_.clear();
  mirror_.clear();
  lobby_ = false;
  kick_cause_ = DisconnectCause::None;
  kick_reason_.clear();
  // The entry node names the room node's address on the transport this client came in by.
  const Endpoint node{move.host, move.port, scheme_};
  transport_ = make_transport(node);
  outbox_.set_packet_limit(kDefaultPacketLimit);
  DisconnectCause failure = DisconnectCause::None;
  if (!transport_->connect(node, failure)) {
    transport_.reset();
    fail_move("the room's node cannot be reached");
    state_ = ConnectionState::Disconnected;
    emit(event::Disconnected{failure, {}});
    return;
  }
  moving_ = true;
  state_ = ConnectionState::ConnectingToGameserver;
  if (backgrounded_) set_backgrounded(true);
}

// Closes the books on a move and raises the failure event for the original request. It leaves
// state_ alone; callers set it themselves.
void Session::fail_move(std::string_view reason) {
  moving_ = false;
  redeeming_ = false;
  ticket_.clear();
  const std::string why(reason);
  if (room_request_ == MessageKind::CreateRoom) emit(event::CreateRoomFailed{why});
  else if (room_request_ == MessageKind::JoinRoom) emit(event::JoinRoomFailed{why});
  else emit(event::JoinRandomFailed{why});
}

void Session::back_to_master() {
  // Only a pending join or leave is rolled back, so a failure message that arrives in another
  // state, such as Joined, changes nothing.
  if (state_ == ConnectionState::Joining || state_ == ConnectionState::Leaving)
    state_ = lobby_ ? ConnectionState::JoinedLobby : ConnectionState::ConnectedToMaster;
}

// ---- players --------------------------------------------------------------------------------------

std::vector<const PlayerInfo*> Session::others() const {
  std::vector<const PlayerInfo*> out;
  for (const PlayerInfo& p : mirror_.players())
    if (p.actor != mirror_.local()) out.push_back(&p);
  return out;
}

bool Session::set_master(ActorId actor) {
  if (offline_ || !is_master() || !mirror_.player(actor)) return false;
  return send(SetMaster{actor});
}

bool Session::set_nickname(const std::string& nickname) {
  if (nickname.size() > limits::kNickname || !is_plain_text(nickname)) return false;
  nickname_ = nickname;
  if (is_connected()) send(SetNickname{nickname});
  if (mirror_.active()) mirror_.set_nickname(mirror_.local(), nickname);
  after_request();
  return true;
}

bool Session::set_property(const std::string& key, int32_t value) {
  if (!in_room()) return false;
  const Property property{key, value};
  // Sent first, so a message that cannot be queued leaves the mirror untouched. No event is raised
  // here.
  if (!send(SetProperty{mirror_.local(), property})) return false;
  mirror_.set_property(mirror_.local(), property);
  after_request();
  return true;
}

std::optional<int32_t> Session::property(ActorId actor, std::string_view key) const {
  const PlayerInfo* p = mirror_.player(actor);
  return p ? p->property(key) : std::nullopt;
}

// ---- networked objects ----------------------------------------------------------------------------

ViewId Session::allocate_in(ViewId first, ViewId last, ViewId& cursor) {
  for (ViewId i = 0; i <= last - first; ++i) {
    cursor = (cursor < first || cursor >= last) ? first : cursor + 1;
    if (!mirror_.object(cursor)) return cursor;
  }
  return 0;
}

ViewId Session::allocate_view_id() {
  if (!in_room() || !view_ids::is_actor(mirror_.local())) return 0;
  return allocate_in(static_cast<ViewId>(view_ids::first_of(mirror_.local())),
                     static_cast<ViewId>(view_ids::last_of(mirror_.local())), next_player_view_);
}

ViewId Session::allocate_room_view_id() {
  if (!is_master()) return 0;
  return allocate_in(view_ids::kRoomMin, view_ids::kRoomMax, next_room_view_);
}

// The caller may bring its own view id or pass 0 to have one allocated. An id already in use, a
// view outside the range that the kind of object allows, or a message that cannot be queued gives
// 0 and leaves the mirror unchanged.
ViewId Session::instantiate(const InstantiateRequest& request) {
  if (!in_room()) return 0;
  const ViewId view =
      request.view != 0 ? request.view : (request.room_owned ? allocate_room_view_id() : allocate_view_id());
  if (view == 0 || mirror_.object(view)) return 0;
  // The relay checks the same; refusing here keeps the local copy from existing alone.
  if (request.room_owned ? (!is_master() || !view_ids::is_room(view))
                         : (!view_ids::is_player_slot(view) || view_ids::creator_of(view) != mirror_.local()))
    return 0;
  const SpawnInfo spawn{view,          request.template_name, request.position,   request.rotation,
                        request.group, request.data,          request.room_owned, request.transfer_allowed};
  if (!send(Instantiate{spawn})) return 0;
  // Creator and owner start out the same; 0 stands for the room, whose objects the master acts
  // for.
  const ActorId creator = request.room_owned ? 0 : mirror_.local();
  mirror_.add_object(spawn, creator, creator);
  after_request();
  return view;
}

bool Session::destroy(ViewId view) {
  // The send comes last in the chain, so nothing goes out unless the checks before it have passed.
  if (!in_room() || !mirror_.object(view) || !is_mine(view) || !send(Destroy{view})) return false;
  mirror_.remove_object(view);
  after_request();
  return true;
}

bool Session::destroy_player_objects(ActorId actor) {
  // Only one's own: the relay removes a leaver's objects itself.
  if (!in_room() || actor != mirror_.local() || !send(DestroyPlayerObjects{actor})) return false;
  mirror_.remove_player_objects(actor);
  after_request();
  return true;
}

bool Session::destroy_all() {
  if (!is_master() || !send(DestroyAll{})) return false;
  mirror_.remove_all_objects();
  after_request();
  return true;
}

// An unknown view has owner -1 and matches nobody. Scene views and unowned objects have owner 0
// and count as the master's.
bool Session::is_mine(ViewId view) const {
  if (!in_room()) return false;
  const ActorId owner = mirror_.owner(view);
  return owner == mirror_.local() || (owner == 0 && is_master());
}

// Online code uses this clock as well, for the ownership retry period. It is the steady clock
// unless the settings supply one.
uint64_t Session::now_ms() const {
  return offline_clock()();
}

// True means the object is already ours, or a request is sent or still pending; it does not mean
// ownership was granted. That shows when OwnerChanged is applied.
bool Session::request_ownership(ViewId view) {
  const ObjectInfo* o = mirror_.object(view);
  if (!in_room() || !o || !o->spawn.transfer_allowed) return false;
  if (o->owner == mirror_.local()) return true;
  const uint64_t now = now_ms();
  // Every hit asks again; one request per object and retry period is plenty.
  std::erase_if(ownership_asked_, [&](const auto& asked) { return now - asked.second >= kOwnershipRetryMs; });
  if (ownership_asked_.count(view)) return true;
  if (!send(RequestOwnership{view})) return false;
  ownership_asked_[view] = now;
  after_request();
  return true;
}

// Only passes the answer on; the mirror's owner changes when OwnerChanged arrives.
bool Session::answer_ownership(ViewId view, ActorId requester, bool granted) {
  if (!in_room() || !send(AnswerOwnership{view, requester, granted})) return false;
  after_request();
  return true;
}

// ---- remote calls and streams ---------------------------------------------------------------------

CallOutcome Session::call(ViewId view, const std::string& method, CallTarget target, std::vector<Value> args,
                          ActorId target_actor) {
  CallOutcome outcome;
  if (!in_room()) return outcome;
  // The relay drops what the table of remote calls does not declare; so does this side, so that
  // the caller's own copy never runs a call that the others would not get.
  const CallRule* rule = settings_.calls ? settings_.calls->find(method) : nullptr;
  if (!rule || !call_args_match(*rule, args)) return outcome;
  const ActorId local = mirror_.local();
  bool run_here = false, remote = true;
  switch (target) {
    case CallTarget::All: run_here = true; break;
    case CallTarget::Others: break;
    case CallTarget::Actor:
      remote = target_actor != local;
      run_here = !remote;
      break;
    case CallTarget::OwnerOfView:
      // Owned here: run here. Owned by nobody: the relay sends it to the others (never back here).
      remote = mirror_.owner(view) != local;
      run_here = !remote;
      break;
  }
  if (remote) {
    if (!send(RemoteCall{view, method, target, target == CallTarget::Actor ? target_actor : 0, args})) return outcome;
    outcome.sent = true;
  }
  if (run_here) outcome.run_locally = event::RemoteCallReceived{local, view, method, std::move(args)};
  after_request();
  return outcome;
}

// Ownership is checked on each send, so updates stop as soon as the mirror shows another owner.
// Delivery is unreliable.
bool Session::send_state(ViewId view, ByteView payload) {
  if (!is_mine(view) || payload.size() > limits::kStateBytes) return false;
  if (offline_) return true;  // nobody else to read it
  return send(StateUpdate{view, payload}, Delivery::Unreliable);
}

bool Session::send_transform(ViewId view, const TransformSample& sample) {
  if (!is_mine(view)) return false;
  if (offline_) return true;
  return send(TransformUpdate{view, sample}, Delivery::Unreliable);
}

// ---- pump -----------------------------------------------------------------------------------------

template <class M>
bool Session::send(const M& message, Delivery delivery) {
  const bool queued = transport_ && outbox_.queue(message, delivery);
  messages_sent_ += queued;
  return queued;
}

TrafficCounters Session::traffic() const {
  return {messages_sent_, messages_received_, transport_stats().round_trip_ms};
}

void Session::after_request() {
  if (offline_) pump_offline();
}

// Each round sends what is queued, collects the link's answers and applies them, which may queue
// more for the next round. On connecting, the first answer queues Hello and the following round
// sends it. A round without answers ends the exchange; the events wait in ready_ for next_event.
void Session::pump_offline() {
  for (int round = 0; round < kMaxOfflineRounds && transport_; ++round) {
    outbox_.flush(*transport_);
    scratch_events_.clear();
    transport_->poll(scratch_events_);
    if (scratch_events_.empty()) return;
    for (TransportEvent& e : scratch_events_) inbox_.push_final(std::move(e));
    SessionInbox::Item item;
    while (inbox_.next(item)) apply(item);
  }
}

void Session::flush() {
  if (offline_) return pump_offline();
  if (transport_) outbox_.flush(*transport_);
}

void Session::poll() {
  if (offline_) return pump_offline();
  if (!transport_) return;
  outbox_.flush(*transport_);
  scratch_events_.clear();
  transport_->poll(scratch_events_);
  for (TransportEvent& e : scratch_events_) {
    if (inbox_.push(std::move(e))) continue;
    // More than any level load holds back, or faster than the frames take it: the relay is flooding
    // or this client has stalled; either way the connection ends now, said so, and what it still
    // held is not played out (its room goes with it).
    const size_t packets = inbox_.size();
    const uint64_t bytes = inbox_.held_bytes();
    drop_relay(DisconnectCause::MessageQueueFull, "more than " + std::to_string(packets) + " packets (" +
                                                      std::to_string(bytes) + " bytes) from the relay waiting");
    break;
  }
}

void Session::drop_relay(DisconnectCause cause, std::string reason) {
  if (transport_) {
    transport_->disconnect();
    transport_->flush();
  }
  inbox_.clear();
  moving_ = redeeming_ = false;
  ticket_.clear();
  leaving_by_request_ = false;
  kick_cause_ = cause;
  kick_reason_ = std::move(reason);
  apply_transport_down(cause);
}

bool Session::room_takes_player(const PlayerRecord& record) {
  if (offline_ || mirror_.player(record.actor)) return true;
  const size_t room = std::min<size_t>(mirror_.max_players(), settings_.receive.max_players_per_room);
  if (mirror_.players().size() < room) return true;
  drop_relay(DisconnectCause::RoomLimitExceeded,
             "the relay announced more than " + std::to_string(room) + " players in the room");
  return false;
}

bool Session::room_takes_object(const SpawnInfo& spawn) {
  if (offline_ || mirror_.object(spawn.view)) return true;
  const ReceiveLimits& limits = settings_.receive;
  if (mirror_.objects().size() >= limits.max_objects_per_room) {
    drop_relay(DisconnectCause::RoomLimitExceeded,
               "the relay announced more than " + std::to_string(limits.max_objects_per_room) + " objects in the room");
    return false;
  }
  const ActorId creator = view_ids::creator_of(spawn.view);
  if (creator == 0 || mirror_.objects_of(creator) < limits.max_objects_per_player) return true;
  drop_relay(DisconnectCause::RoomLimitExceeded, "the relay announced more than " +
                                                     std::to_string(limits.max_objects_per_player) +
                                                     " objects of player " + std::to_string(creator));
  return false;
}

bool Session::room_takes_property(ActorId actor, const Property& property) {
  const PlayerInfo* p = mirror_.player(actor);
  if (offline_ || !p || p->property(property.key) ||
      p->properties.size() < settings_.receive.max_properties_per_player)
    return true;
  drop_relay(DisconnectCause::RoomLimitExceeded, "the relay set more than " +
                                                     std::to_string(settings_.receive.max_properties_per_player) +
                                                     " properties of player " + std::to_string(actor));
  return false;
}

std::optional<Event> Session::next_event(uint64_t max_messages) {
  for (uint64_t taken = 0;; ++taken) {
    if (!ready_.empty()) {
      Event e = std::move(ready_.front());
      ready_.pop_front();
      return e;
    }
    if (taken >= max_messages) return std::nullopt;
    SessionInbox::Item item;
    if (!inbox_.next(item)) return std::nullopt;
    apply(item);
  }
}

void Session::apply(SessionInbox::Item& item) {
  switch (item.kind) {
    case SessionInbox::Item::Kind::Connected: apply_transport_up(); break;
    case SessionInbox::Item::Kind::Disconnected: apply_transport_down(item.cause); break;
    case SessionInbox::Item::Kind::Message:
      ++messages_received_;
      std::visit(Apply{*this}, item.message);
      break;
  }
}

void Session::apply_transport_up() {
  state_ = moving_ ? ConnectionState::ConnectedToGameserver : ConnectionState::Authenticating;
  send(Hello{kProtocolVersion, game_version_, nickname_});
  // Online, Hello goes out at once instead of waiting for the next poll; offline, the next round
  // of pump_offline sends it.
  if (!offline_ && transport_) outbox_.flush(*transport_);
}

// Gathers what the end means before wiping the connection's state. Events come in a fixed order:
// the failed room request if a move was under way, ConnectionFailed if no connection was ever
// made, then Disconnected. A disconnect asked for by the client outranks a kick, and a kick
// outranks the transport's own cause.
void Session::apply_transport_down(DisconnectCause cause) {
  const bool never_connected = state_ == ConnectionState::PeerCreated ||
                               state_ == ConnectionState::ConnectingToMasterserver ||
                               state_ == ConnectionState::ConnectingToGameserver;
  if (moving_ || redeeming_) fail_move("lost the connection to the room's node");
  if (leaving_by_request_) cause = DisconnectCause::DisconnectByClientLogic;
  else if (kick_cause_ != DisconnectCause::None) cause = kick_cause_;
  // Copied because kick_reason_ is cleared before the event is made.
  const std::string reason = kick_reason_;
  transport_.reset();
  mirror_.clear();
  outbox_.clear();
  lobby_ = false;
  leaving_by_request_ = false;
  kick_cause_ = DisconnectCause::None;
  kick_reason_.clear();
  state_ = ConnectionState::Disconnected;
  if (never_connected && cause != DisconnectCause::DisconnectByClientLogic) emit(event::ConnectionFailed{cause});
  emit(event::Disconnected{cause, reason});
}

void Session::apply_failure(const OperationFailed& failed) {
  // The number comes from the relay; one that matches no case below ends in default and is
  // reported as OperationRefused without a change of state.
  const auto request = static_cast<MessageKind>(failed.request);
  switch (request) {
    case MessageKind::CreateRoom:
      back_to_master();
      emit(event::CreateRoomFailed{failed.reason});
      if (redeeming_) {
        // A room made for us on the node we were sent to was refused there after all.
        redeeming_ = false;
        ticket_.clear();
        // The Welcome of this node led to the ticket instead of the lobby, so the lobby is asked
        // for only now that the client stays here.
        if (!offline_) send(JoinLobby{});
      }
      return;
    case MessageKind::JoinRoom:
      back_to_master();
      emit(event::JoinRoomFailed{failed.reason});
      return;
    case MessageKind::JoinRandom:
      back_to_master();
      emit(event::JoinRandomFailed{failed.reason});
      return;
    case MessageKind::RedeemTicket:
      // The node we were sent to would not take the ticket: the room request fails, and we stay
      // with this node as our entry.
      back_to_master();
      fail_move(failed.reason);
      if (!offline_) send(JoinLobby{});
      return;
    default: emit(event::OperationRefused{request, failed.reason});
  }
}

}  // namespace rf::room
