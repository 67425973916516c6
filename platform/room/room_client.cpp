#include "platform/room/room_client.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/engine/animator.h"
#include "platform/room/session.h"
#include "platform/room/state_stream.h"
#include "platform/room/transform_interpolator.h"
#include "platform/roomlogic/view_ids.h"

namespace rf::room {
namespace {

Vec3 to_wire(::rf::Vec3 v) { return {v.x, v.y, v.z}; }
Quat to_wire(::rf::Quat q) { return {q.x, q.y, q.z, q.w}; }
::rf::Vec3 from_wire(Vec3 v) { return {v.x, v.y, v.z}; }
::rf::Quat from_wire(Quat q) { return {q.x, q.y, q.z, q.w}; }

// Offline, the local room logic runs on the engine's clock, like everything else in the match.
SessionSettings session_settings(const Engine& engine, const RoomClientSettings& settings) {
  SessionSettings s;
  if (settings.offline_limits) s.offline_limits = *settings.offline_limits;
  s.calls = settings.calls;
  s.receive = settings.receive;
  s.offline_clock = [&engine] { return static_cast<uint64_t>(engine.clock().unscaled_time() * 1000); };
  return s;
}

}  // namespace

// A remote copy's per-tick state waits for the transform sent with it, and is read when the copy is
// shown at that sample's time, so that health and score change where the copy is seen.
struct PendingState {
  bool stamped = false;   // the transform sent with it has arrived
  int64_t sender_ms = 0;  // that transform's time
  std::vector<uint8_t> payload;
};
// At most this many states wait per copy (1.6 s of ticks, four times the jitter buffer's bound, for
// bursts after a stall); beyond, the oldest is read at once.
constexpr size_t kMaxPendingStates = 32;
// Stream loss is counted over windows of this many seconds.
constexpr double kStreamLossWindowS = 10;

struct RoomClient::Impl {
  std::map<ViewId, Ref<NetworkView>> views;
  std::map<ViewId, TransformInterpolator> interpolators;
  std::map<ViewId, std::deque<PendingState>> pending_states;
  std::map<ViewId, int64_t> newest_sample;  // per remote copy, for counting missing samples
  double send_clock = 0;
  // Traffic: totals at the start of the current second, and the last full second's rates.
  double traffic_clock = -1;
  uint64_t traffic_in = 0, traffic_out = 0;
  double in_per_s = 0, out_per_s = 0;
  // Stream loss: samples expected and missing in the current and the previous window.
  double loss_clock = 0;
  // net_stats adds both windows together, so the reported loss does not start from nothing each
  // time a window turns.
  uint64_t expected_now = 0, missing_now = 0, expected_before = 0, missing_before = 0;

  // A gap of n send intervals after a copy's newest sample means n - 1 samples that never came.
  void count_sample(ViewId view, int64_t sender, double interval_ms, double now_s) {
    // The turn is made by an arriving sample and not by a timer, so a window lasts longer when
    // nothing comes in.
    if (now_s - loss_clock >= kStreamLossWindowS) {
      expected_before = expected_now;
      missing_before = missing_now;
      expected_now = missing_now = 0;
      loss_clock = now_s;
    }
    // A copy's first sample has no earlier one to measure from, so it counts as one expected and
    // none missing.
    auto [it, fresh] = newest_sample.try_emplace(view, sender);
    if (fresh) {
      ++expected_now;
      return;
    }
    if (sender <= it->second) return;  // late or twice: counted already
    const double gap = double(sender - it->second);
    it->second = sender;
    // With an interval of 50 ms, a gap of 140 ms rounds to 3 slots: 3 expected, 2 missing. The
    // lower bound of 1 covers gaps under half an interval, where slots - 1 would otherwise wrap
    // around; the upper bound keeps one long pause from adding more than 199 missing samples. The
    // floor of 1 ms keeps the divisor above zero.
    const auto slots = static_cast<uint64_t>(std::clamp(std::llround(gap / std::max(1.0, interval_ms)), 1LL, 200LL));
    expected_now += slots;
    missing_now += slots - 1;
  }
};

RoomClient::RoomClient(Engine& engine, RegionConfig regions, RoomClientSettings settings)
    : engine_(engine),
      regions_(std::move(regions)),
      settings_(settings),
      session_(std::make_unique<Session>(session_settings(engine, settings))),
      impl_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
RoomClient::~RoomClient() = default;

// ---------------------------------------------------------------- connection

bool RoomClient::connect(const std::string& region, const std::string& game_version) {
  return session_->connect_to_region(regions_, region, game_version);
}

void RoomClient::disconnect() { session_->disconnect(); }
bool RoomClient::offline_mode() const { return session_->offline_mode(); }
void RoomClient::set_offline_mode(bool on) { session_->set_offline_mode(on); }
bool RoomClient::connected() const { return session_->is_connected(); }
bool RoomClient::in_lobby() const { return session_->in_lobby(); }
bool RoomClient::in_room() const { return session_->in_room(); }
bool RoomClient::is_master() const { return session_->is_master(); }
ConnectionState RoomClient::state() const { return session_->state(); }
TrafficCounters RoomClient::traffic() const { return session_->traffic(); }

void RoomClient::set_keep_alive_background(float seconds) {
  // Negative seconds become 0 and more than an hour becomes 3600000 ms, which fits the unsigned
  // type.
  session_->set_keep_alive_background_ms(static_cast<uint32_t>(std::clamp(seconds, 0.0f, 3600.0f) * 1000));
}

void RoomClient::load_level(const std::string& scene) {
  // Refused only offline, where nobody follows, or with the connection gone, which is reported itself.
  if (auto_scene_sync_ && is_master()) (void)session_->publish_scene(scene);
  level_loading_ = true;
  engine_.load_scene(scene);
}

void RoomClient::scene_loaded(Engine&, std::string_view) { level_loading_ = false; }

// ---------------------------------------------------------------- rooms and players

bool RoomClient::join_random() { return session_->join_random(); }

bool RoomClient::create_room(const RoomOptions& o) {
  RoomSettings s;
  s.name = o.name;
  // Clamped before the cast to one byte, where 256 would wrap to 0. A request for 0 becomes 1.
  s.max_players = static_cast<uint8_t>(std::clamp(o.max_players, 1, 255));
  s.visible = o.visible;
  s.open = o.open;
  return session_->create_room(s);
}

bool RoomClient::leave_room() { return session_->leave_room(); }
std::string RoomClient::room_name() const { return in_room() ? session_->room_name() : std::string(); }

// The flags are worked out at this moment, so a Player the caller keeps goes stale when the master
// changes.
Player RoomClient::snapshot(const PlayerInfo& info) const {
  Player p;
  p.actor = info.actor;
  p.nickname = info.nickname;
  p.is_local = info.actor == session_->local_actor();
  p.is_master = info.actor == session_->master_actor();
  for (const Property& prop : info.properties) p.properties[prop.key] = prop.value;
  return p;
}

// Outside a room this is 0, which equals no player's number, so NetworkView::is_mine turns false
// for player-owned views.
ActorId RoomClient::local_actor() const { return session_->in_room() ? session_->local_actor() : 0; }

std::optional<Player> RoomClient::local_player() const { return player(session_->local_actor()); }

std::optional<Player> RoomClient::player(ActorId actor) const {
  const PlayerInfo* info = session_->in_room() ? session_->player(actor) : nullptr;
  if (!info) return std::nullopt;
  return snapshot(*info);
}

std::vector<Player> RoomClient::players() const {
  std::vector<Player> out;
  if (!session_->in_room()) return out;
  for (const PlayerInfo& info : session_->players()) out.push_back(snapshot(info));
  return out;
}

std::vector<Player> RoomClient::others() const {
  std::vector<Player> out = players();
  out.erase(std::remove_if(out.begin(), out.end(), [](const Player& p) { return p.is_local; }), out.end());
  return out;
}

std::optional<Player> RoomClient::next_player(const Player& p) const {
  const PlayerInfo* next = session_->next_player(p.actor);
  // Looked up again through player(), which also makes the result empty outside a room.
  return next ? player(next->actor) : std::nullopt;
}

bool RoomClient::set_master(ActorId actor) { return session_->set_master(actor); }
void RoomClient::set_nickname(std::string nickname) {
  if (!session_->set_nickname(nickname))
    engine_.log().warning("nickname refused (over " + std::to_string(limits::kNickname) + " bytes or not UTF-8)");
}
std::string RoomClient::nickname() const { return session_->nickname(); }
void RoomClient::set_local_property(const std::string& key, int32_t value) {
  if (!session_->set_property(key, value)) engine_.log().warning("property \"" + key + "\" not set: not in a room");
}

// ---------------------------------------------------------------- networked objects

SceneObject* RoomClient::make_copy(const SpawnInfo& spawn, ActorId creator, ActorId owner) {
  // view_created enters a view in the table under the id it has at that moment, so the identity
  // goes to spawn as a callback instead of being filled in on the returned object.
  auto prepare = [&](SceneObject& root) {
    NetworkView* view = root.get<NetworkView>();
    // A template without a view gets one with the default options: no transform sync and no
    // transfer.
    if (!view) view = static_cast<NetworkView*>(root.add_behaviour(std::make_unique<NetworkView>()));
    view->room_ = this;
    view->id_ = spawn.view;
    view->creator_ = creator;
    view->owner_ = owner;
    view->room_owned_ = spawn.room_owned;
    view->data_ = spawn.data;
    view->template_name_ = spawn.template_name;
  };
  return engine_.spawn(spawn.template_name, from_wire(spawn.position), from_wire(spawn.rotation), nullptr, prepare);
}

SceneObject* RoomClient::instantiate_as(std::string_view template_name, ::rf::Vec3 position, ::rf::Quat rotation,
                                        int group, std::vector<Value> data, bool room_owned) {
  if (!in_room() || (room_owned && !is_master())) {
    engine_.log().warning("cannot make \"" + std::string(template_name) + "\": not " + (room_owned ? "the master client" : "in a room"));
    return nullptr;
  }
  InstantiateRequest req;
  req.template_name = std::string(template_name);
  req.position = to_wire(position);
  req.rotation = to_wire(rotation);
  req.group = static_cast<uint8_t>(std::clamp(group, 0, 255));
  req.data = std::move(data);
  req.room_owned = room_owned;
  req.view = room_owned ? session_->allocate_room_view_id() : session_->allocate_view_id();
  if (req.view == 0) {
    engine_.log().warning("cannot make \"" + req.template_name + "\": no free network identity");
    return nullptr;
  }
  SpawnInfo spawn{req.view, req.template_name, req.position, req.rotation, req.group, req.data, room_owned, false};
  const ActorId local = session_->local_actor();
  // The local copy comes before the request because transfer_allowed is read from it; a refusal
  // below takes the copy away again. Room objects get creator and owner 0, which makes the master
  // client act for them.
  SceneObject* obj = make_copy(spawn, room_owned ? 0 : local, room_owned ? 0 : local);
  if (!obj) return nullptr;
  // The template says whether others may take the object over.
  req.transfer_allowed = obj->get<NetworkView>()->transfer_allowed;
  if (session_->instantiate(req) == 0) {
    engine_.log().warning("the room refused to make \"" + req.template_name + "\"");
    if (auto* v = obj->get<NetworkView>()) v->room_ = nullptr;  // never announced: nothing to tell the room
    engine_.destroy(obj);
    return nullptr;
  }
  return obj;
}

SceneObject* RoomClient::instantiate(std::string_view template_name, ::rf::Vec3 position, ::rf::Quat rotation,
                                     int group, std::vector<Value> data) {
  return instantiate_as(template_name, position, rotation, group, std::move(data), false);
}

SceneObject* RoomClient::instantiate_room_object(std::string_view template_name, ::rf::Vec3 position,
                                                 ::rf::Quat rotation, int group, std::vector<Value> data) {
  return instantiate_as(template_name, position, rotation, group, std::move(data), true);
}

NetworkView* RoomClient::find_view(ViewId id) const {
  auto it = impl_->views.find(id);
  return it == impl_->views.end() ? nullptr : it->second.get();
}

void RoomClient::view_created(NetworkView& view) {
  view.room_ = this;
  if (view.id_ == 0 && view.scene_id != 0) view.id_ = view.scene_id;  // fixed in the scene, the same on every peer
  // A later view with the same id replaces the entry, so fixed scene identities must differ within
  // a scene.
  if (view.id_ != 0) impl_->views[view.id_] = Ref<NetworkView>(&view);
}

void RoomClient::view_destroyed(NetworkView& view) {
  auto it = impl_->views.find(view.id_);
  // The id may belong to a newer view by now, so the entry goes only if it still points to this
  // one.
  if (it != impl_->views.end() && it->second.get() == &view) impl_->views.erase(it);
  impl_->interpolators.erase(view.id_);
  impl_->pending_states.erase(view.id_);
  impl_->newest_sample.erase(view.id_);
}

void RoomClient::destroy(NetworkView& view) {
  if (view.scene_id != 0) return;  // scene views live with their scene
  if (!view.is_mine()) {
    engine_.log().warning("cannot destroy network view " + std::to_string(view.id()) + ": not ours");
    return;
  }
  // Refused only outside a room or with the connection gone: the relay removes a leaver's objects itself.
  (void)session_->destroy(view.id());
  engine_.destroy(&view.object());
}

// Takes ids and looks each one up again, because ending an object can erase entries from the views
// table. A loop over the table itself could lose its place, and an id whose view is already gone
// is simply passed over.
void RoomClient::destroy_local_copies(const std::vector<ViewId>& ids) {
  for (ViewId id : ids)
    if (NetworkView* v = find_view(id)) engine_.destroy(&v->object());
}

void RoomClient::destroy_player_objects(ActorId actor) {
  std::vector<ViewId> ids;
  for (const auto& [id, ref] : impl_->views)
    if (ref && view_ids::creator_of(id) == actor && actor != 0) ids.push_back(id);
  // The ids were picked by the creator encoded in them, not by the current owner, so an object
  // taken over since then is included. A refused request leaves the local copies alone.
  if (session_->destroy_player_objects(actor)) destroy_local_copies(ids);
}

void RoomClient::destroy_all() {
  std::vector<ViewId> ids;
  for (const auto& [id, ref] : impl_->views)
    if (ref && ref->scene_id == 0) ids.push_back(id);
  if (session_->destroy_all()) destroy_local_copies(ids);
}

void RoomClient::request_ownership(NetworkView& view) {
  if (view.owner() != 0 && view.owner() == local_actor()) return;
  // A request is a hint the owner may refuse anyway; the hand-over rule asks again when it needs to.
  (void)session_->request_ownership(view.id());
}

void RoomClient::send_call(NetworkView& view, std::string_view method, CallTarget target, ActorId actor,
                           const CallArgs& args) {
  // The local half of the outcome is run straight from here and never enters the event queue, so a
  // paused queue or a level load does not delay it.
  CallOutcome out = session_->call(view.id(), std::string(method), target, args, actor);
  // A call may be only sent or only run here; it has failed when neither happened.
  if (!out.sent && !out.run_locally)
    engine_.log().warning("remote call \"" + std::string(method) + "\" not sent: " +
                          (in_room() ? "not declared with these arguments" : "not in a room"));
  // A call to all (or to ourselves) runs here at once.
  if (out.run_locally) view.receive_call(method, CallInfo{out.run_locally->sender}, out.run_locally->args);
}

// ---------------------------------------------------------------- frame hooks

bool RoomClient::holding() const {
  // Offline, every event is local: nothing crosses a network, so nothing is held.
  if (session_->offline_mode()) return false;
  // An Instantiated event handled during a load would spawn its copy before the new scene is
  // there. The last test also covers loads that did not start in load_level.
  return queue_paused_ || level_loading_ || engine_.scene_load_pending();
}

void RoomClient::before_frame(Engine&) {
  session_->poll();
  deliver_events();
  interpolate();
  sample_traffic();
}

void RoomClient::deliver_events() {
  // Online, a frame handles a bounded share of what arrived (a relay may send far more than a frame
  // can take); the rest waits in the session, whose held bounds end a connection that outruns them.
  // Offline every event is the local room's own answer and is handled at once.
  const ReceiveLimits& budget = settings_.receive;
  const bool budgeted = !session_->offline_mode();
  const uint64_t bytes_at_start = session_->bytes_taken();
  const uint64_t messages_at_start = session_->messages_received();
  delivery_ = {};
  while (!holding()) {
    delivery_.bytes = session_->bytes_taken() - bytes_at_start;
    delivery_.messages = session_->messages_received() - messages_at_start;
    if (budgeted && (delivery_.events >= budget.max_events_per_frame ||
                     delivery_.messages >= budget.max_events_per_frame ||
                     delivery_.copies >= budget.max_copies_per_frame || delivery_.bytes >= budget.max_bytes_per_frame)) {
      delivery_.budget_used = session_->has_events();
      break;
    }
    // Messages that make no event count too: a relay may send those as fast as any other.
    const uint64_t messages_left = budgeted ? budget.max_events_per_frame - delivery_.messages : UINT64_MAX;
    std::optional<Event> e = session_->next_event(messages_left);
    if (!e) {
      delivery_.budget_used = budgeted && session_->has_events();
      break;
    }
    ++delivery_.events;
    delivery_.copies += std::holds_alternative<event::Instantiated>(*e);
    std::visit([this](auto& ev) { handle(ev); }, *e);
  }
  delivery_.bytes = session_->bytes_taken() - bytes_at_start;
  delivery_.messages = session_->messages_received() - messages_at_start;
  delivery_.held_packets = session_->held_packets();
  delivery_.held_bytes = session_->held_bytes();
}

void RoomClient::after_frame(Engine&) {
  impl_->send_clock += engine_.clock().unscaled_delta();
  const double period = settings_.send_rate > 0 ? 1.0 / settings_.send_rate : 0.05;
  if (impl_->send_clock + 1e-9 >= period) {
    impl_->send_clock = std::fmod(impl_->send_clock, period);
    // Offline nobody reads the stream or the transforms: the session drops them, so skip the walk.
    if (in_room() && !offline_mode()) send_owned_state();
  }
  session_->flush();
}

void RoomClient::send_owned_state() {
  const uint32_t now_ms = static_cast<uint32_t>(engine_.clock().unscaled_time() * 1000);
  for (const auto& [id, ref] : impl_->views) {
    NetworkView* v = ref.get();
    if (!v || v->scene_id != 0 || !v->is_mine() || !v->object().active()) continue;
    StateStream out;
    for (const auto& b : v->object().behaviours())
      if (auto* s = dynamic_cast<StreamedState*>(b.get())) s->write_state(out);
    // A sample that does not go out is replaced by the next one (the stream is unreliable by design).
    if (!out.bytes().empty()) (void)session_->send_state(id, out.bytes());
    if (v->sync_transform) {
      TransformSample sample;
      sample.time_ms = now_ms;
      sample.position = to_wire(v->transform().position());
      sample.rotation = to_wire(v->transform().rotation());
      if (auto* anim = v->object().get<Animator>())
        for (size_t i = 0; i < v->sync_bools.size() && i < 32; ++i)
          if (anim->get_bool(v->sync_bools[i])) sample.animator_bits |= 1u << i;
      (void)session_->send_transform(id, sample);  // as the state above
    }
  }
}

void RoomClient::interpolate() {
  const auto now_ms = static_cast<uint64_t>(engine_.clock().unscaled_time() * 1000);
  for (auto& [id, interp] : impl_->interpolators) {
    NetworkView* v = find_view(id);
    // An interpolator outlives a change of owner, so one left from before we took the object over
    // must not move it.
    if (!v || v->is_mine()) continue;
    TransformPose pose;
    // Without a pose the copy stays where it is, and its waiting states stay queued.
    if (!interp.pose_at(now_ms, pose)) continue;
    v->transform().set_position(from_wire(pose.position));
    v->transform().set_rotation(from_wire(pose.rotation));
    // The animator flags and the per-tick state play out with the pose they were sent with.
    if (auto* anim = v->object().get<Animator>())
      for (size_t i = 0; i < v->sync_bools.size() && i < 32; ++i)
        anim->set_bool(v->sync_bools[i], (pose.animator_bits >> i) & 1u);
    auto pending = impl_->pending_states.find(id);
    if (pending == impl_->pending_states.end()) continue;
    auto& queue = pending->second;
    // Reading stops at the first state that has no time yet or lies ahead of the moment shown,
    // which keeps the order of arrival. With states at 100, 150 and 200 and a playout time of 160,
    // the first two are read now and the third waits.
    while (!queue.empty() && queue.front().stamped && queue.front().sender_ms <= interp.playout_sender_ms()) {
      // Taken out of the queue before delivery, since the end of the object makes view_destroyed
      // erase the queue itself.
      const std::vector<uint8_t> payload = std::move(queue.front().payload);
      queue.pop_front();
      deliver_state(*v, payload);
      if (!find_view(id)) break;  // a reader may end the object
    }
  }
}

void RoomClient::deliver_state(NetworkView& view, const std::vector<uint8_t>& payload) {
  for (const auto& b : view.object().behaviours())
    if (auto* s = dynamic_cast<StreamedState*>(b.get())) {
      StateStream in(payload);
      s->read_state(in);
    }
}

void RoomClient::sample_traffic() {
  const double now = engine_.clock().unscaled_time();
  const TransportStats t = session_->transport_stats();
  // The first call only sets the base. So does a counter lower than before, as when a new
  // transport counts from zero: the unsigned difference would wrap to a huge number. The last
  // rates stand until a full second has passed.
  if (impl_->traffic_clock < 0 || t.bytes_in < impl_->traffic_in || t.bytes_out < impl_->traffic_out) {
    impl_->traffic_clock = now;
    impl_->traffic_in = t.bytes_in;
    impl_->traffic_out = t.bytes_out;
    return;
  }
  const double elapsed = now - impl_->traffic_clock;
  if (elapsed < 1) return;
  // Divided by the time that really passed, as a frame seldom ends exactly on the second: 3000
  // bytes in 1.5 s make 2000 per second.
  impl_->in_per_s = double(t.bytes_in - impl_->traffic_in) / elapsed;
  impl_->out_per_s = double(t.bytes_out - impl_->traffic_out) / elapsed;
  impl_->traffic_clock = now;
  impl_->traffic_in = t.bytes_in;
  impl_->traffic_out = t.bytes_out;
}

NetStats RoomClient::net_stats() const {
  NetStats n;
  const TransportStats t = session_->transport_stats();
  // Offline play never reports as connected, even when the session itself does.
  n.connected = !offline_mode() && connected();
  n.ping_ms = t.round_trip_ms;
  n.jitter_ms = t.round_trip_variance_ms;
  n.loss = t.packet_loss;
  n.bytes_in = t.bytes_in;
  n.bytes_out = t.bytes_out;
  n.bytes_in_per_s = impl_->in_per_s;
  n.bytes_out_per_s = impl_->out_per_s;
  const uint64_t expected = impl_->expected_now + impl_->expected_before;
  // With nothing expected yet the loss is 0 instead of 0/0; 3 missing of 60 expected give 0.05.
  n.stream_loss = expected ? double(impl_->missing_now + impl_->missing_before) / double(expected) : 0.0;
  double delay = 0;
  // remote_copies counts interpolators, which the first received transform creates, so an object
  // that sends no transforms is not in the count or the average.
  for (const auto& [id, interp] : impl_->interpolators) {
    delay += interp.delay_ms();
    ++n.remote_copies;
  }
  n.interpolation_delay_ms = n.remote_copies ? delay / double(n.remote_copies) : 0.0;
  return n;
}

void RoomClient::for_each_handler(const std::function<void(RoomEventHandler&)>& fn) {
  // Listeners are found by type for each event: a behaviour only has to derive from
  // RoomEventHandler, with no list to join or leave.
  engine_.for_each_behaviour([&](Behaviour& b) {
    if (auto* h = dynamic_cast<RoomEventHandler*>(&b)) fn(*h);
  });
}

void RoomClient::forget_networked_objects() {
  // Leaving a room (or losing the connection) ends every networked object here; scene views stay.
  std::vector<ViewId> ids;
  for (const auto& [id, ref] : impl_->views)
    if (ref && ref->scene_id == 0) ids.push_back(id);
  destroy_local_copies(ids);
  // Ending a view already drops its own entries; clearing the maps also covers views that stay,
  // whose streams belonged to the old room.
  impl_->interpolators.clear();
  impl_->pending_states.clear();
  impl_->newest_sample.clear();
}

void RoomClient::handle(event::ConnectedToMaster&) {
  reached_relay_ = true;
  for_each_handler([](auto& h) { h.on_connected_to_master(); });
}
void RoomClient::handle(event::JoinedLobby&) { for_each_handler([](auto& h) { h.on_joined_lobby(); }); }
void RoomClient::handle(event::JoinedRoom&) { for_each_handler([](auto& h) { h.on_joined_room(); }); }
void RoomClient::handle(event::JoinRandomFailed& e) {
  for_each_handler([&](auto& h) { h.on_join_random_failed(1, e.reason); });
}
void RoomClient::handle(event::CreateRoomFailed& e) {
  for_each_handler([&](auto& h) { h.on_create_room_failed(1, e.reason); });
}
void RoomClient::handle(event::JoinRoomFailed& e) { engine_.log().warning("join room failed: " + e.reason); }
void RoomClient::handle(event::LeftRoom&) {
  forget_networked_objects();
  for_each_handler([](auto& h) { h.on_left_room(); });
}
void RoomClient::handle(event::Disconnected& e) {
  last_cause_ = e.cause;
  last_reason_ = e.reason;
  if (reached_relay_ && e.cause != DisconnectCause::DisconnectByClientLogic) unreported_loss_ = e.cause;
  reached_relay_ = false;
  forget_networked_objects();
  if (!e.reason.empty()) engine_.log().warning("disconnected: " + e.reason);
  for_each_handler([&](auto& h) { h.on_disconnected(e.cause); });
}
void RoomClient::handle(event::ConnectionFailed& e) {
  for_each_handler([&](auto& h) { h.on_connection_failed(e.cause); });
}
void RoomClient::handle(event::PlayerJoined& e) {
  if (const std::optional<Player> p = player(e.actor)) for_each_handler([&](auto& h) { h.on_player_joined(*p); });
}
void RoomClient::handle(event::PlayerLeft& e) {
  Player gone;
  gone.actor = e.actor;
  for_each_handler([&](auto& h) { h.on_player_left(gone); });
}
void RoomClient::handle(event::MasterChanged& e) {
  for_each_handler([&](auto& h) { h.on_master_changed(e.master); });
}
void RoomClient::handle(event::PropertyChanged&) {}
void RoomClient::handle(event::NicknameChanged&) {}

void RoomClient::handle(event::Instantiated& e) {
  if (find_view(e.spawn.view)) return;  // our own object, or one we already have
  if (!make_copy(e.spawn, e.creator, e.owner))
    engine_.log().error("cannot make the copy of network view " + std::to_string(e.spawn.view));
}

void RoomClient::handle(event::Destroyed& e) {
  // Finding no view is normal here, as the local copy may have ended before the event came.
  if (NetworkView* v = find_view(e.view); v && v->scene_id == 0) engine_.destroy(&v->object());
}

void RoomClient::handle(event::OwnerChanged& e) {
  // From here on is_mine() answers for the new owner, which decides whether this peer sends the
  // object's state or shows received samples.
  if (NetworkView* v = find_view(e.view)) v->owner_ = e.owner;
  // The new owner stamps its samples with its own clock, and what the old one sent is void.
  if (auto it = impl_->interpolators.find(e.view); it != impl_->interpolators.end()) it->second.clear();
  impl_->pending_states.erase(e.view);
  impl_->newest_sample.erase(e.view);
}

void RoomClient::handle(event::RemoteCallReceived& e) {
  NetworkView* v = find_view(e.view);
  if (!v) {
    engine_.log().warning("remote call \"" + e.method + "\" for unknown network view " + std::to_string(e.view));
    return;
  }
  // A handler may end the object, so v is not touched after the call and the warning takes its id
  // from the event.
  if (!v->receive_call(e.method, CallInfo{e.sender}, e.args))
    engine_.log().warning("network view " + std::to_string(e.view) + " has no method \"" + e.method + "\"");
}

void RoomClient::handle(event::StateReceived& e) {
  NetworkView* v = find_view(e.view);
  // State still on its way from a former owner must not overwrite an object this peer now acts
  // for.
  if (!v || v->is_mine()) return;
  // A copy shown through its transform samples reads its state when that moment is shown.
  if (!v->sync_transform || !impl_->interpolators.count(e.view)) return deliver_state(*v, e.payload);
  auto& queue = impl_->pending_states[e.view];
  // Queued without a time; the next transform received for this view supplies it.
  queue.push_back({false, 0, std::move(e.payload)});
  while (queue.size() > kMaxPendingStates) {
    const std::vector<uint8_t> payload = std::move(queue.front().payload);
    queue.pop_front();
    deliver_state(*v, payload);
    // If delivery ended the object, its queue is erased with it, so the loop must not look at the
    // size again.
    if (!find_view(e.view)) return;
  }
}

void RoomClient::handle(event::TransformReceived& e) {
  NetworkView* v = find_view(e.view);
  if (!v || v->is_mine()) return;
  const auto now_ms = static_cast<uint64_t>(engine_.clock().unscaled_time() * 1000);
  // Created on the first sample only; later ones find the existing interpolator with its history.
  TransformInterpolator& interp = impl_->interpolators.try_emplace(e.view, settings_.interpolation).first->second;
  interp.push(e.sample, now_ms);
  // The wire time becomes a signed 64-bit value here, the scale on which waiting states and the
  // loss count compare times.
  const int64_t sender = interp.unwrap(e.sample.time_ms);
  // States sent with this sample (they go out just before it) wait for its time.
  if (auto pending = impl_->pending_states.find(e.view); pending != impl_->pending_states.end())
    for (PendingState& p : pending->second)
      if (!p.stamped) {
        // If the transform belonging to an earlier state was lost, that state is still without a
        // time and takes this one. It is then read slightly late instead of blocking those behind
        // it.
        p.stamped = true;
        p.sender_ms = sender;
      }
  impl_->count_sample(e.view, sender, interp.interval_ms(), engine_.clock().unscaled_time());
}

void RoomClient::handle(event::SceneChanged& e) {
  // A repeated announcement of the current scene does not reload it, and the master, which
  // publishes scenes, does not follow them.
  if (auto_scene_sync_ && !is_master() && e.scene != engine_.scene_name()) load_level(e.scene);
}

void RoomClient::handle(event::OwnershipRequested& e) {
  // Only the copy that acts for the object decides, and only by the game's rule for it.
  NetworkView* v = find_view(e.view);
  const bool granted = v && v->is_mine() && v->approves_transfer(e.requester);
  // Outside a room there is nobody to answer; an answer that does not arrive is a refusal.
  (void)session_->answer_ownership(e.view, e.requester, granted);
}

void RoomClient::handle(event::OperationRefused& e) { engine_.log().warning("the room refused a request: " + e.reason); }

// ---------------------------------------------------------------- content

void register_room_components(ComponentRegistry& registry) {
  registry.add<NetworkView>("NetworkView", [](NetworkView& v, FieldReader& r) {
    r.read("sync_transform", v.sync_transform);
    r.read("sync_bools", v.sync_bools);
    r.read("transfer_allowed", v.transfer_allowed);
    // Read as a plain int so that the range is checked before the value becomes a ViewId. It
    // starts at 0, which leaves the view without a fixed identity.
    int id = 0;
    r.read("scene_id", id);
    if (id < 0 || id > 99) r.fail("scene_id", "expected 1..99 (0: none)");
    v.scene_id = id;
  });
}

}  // namespace rf::room
