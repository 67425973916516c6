#include "relay_core.h"

#include <algorithm>

namespace rf::relay {

using room::DisconnectCause;
using room::MessageKind;

struct RelayCore::Dispatch {
  RelayCore& core;
  PeerId id;
  Peer& peer;
  uint64_t now_ms;

  void operator()(const std::monostate&) {}
  void operator()(const room::Hello& m) { core.on_hello(id, peer, m); }
  void operator()(const room::JoinLobby&) { core.on_join_lobby(id, peer); }
  void operator()(const room::JoinRandom&) { core.on_join_random(id, peer); }
  void operator()(const room::CreateRoom& m) { core.on_create_room(id, peer, m); }
  void operator()(const room::JoinRoom& m) { core.on_join_room(id, peer, m); }
  void operator()(const room::LeaveRoom&) { core.on_leave_room(id, peer); }
  void operator()(const room::SetNickname& m) { core.on_set_nickname(peer, m); }
  void operator()(const room::SetProperty& m) {
    room(MessageKind::SetProperty, [&](Room& r) { return r.set_property(peer.actor, m, core.out_); });
  }
  void operator()(const room::SetMaster& m) {
    room(MessageKind::SetMaster, [&](Room& r) { return r.set_master(peer.actor, m.actor, core.out_); });
  }
  void operator()(const room::Instantiate& m) {
    room(MessageKind::Instantiate, [&](Room& r) { return r.instantiate(peer.actor, m.spawn, core.out_); });
  }
  void operator()(const room::Destroy& m) {
    room(MessageKind::Destroy, [&](Room& r) { return r.destroy(peer.actor, m.view, core.out_); });
  }
  void operator()(const room::DestroyPlayerObjects& m) {
    room(MessageKind::DestroyPlayerObjects,
         [&](Room& r) { return r.destroy_player_objects(peer.actor, m.actor, core.out_); });
  }
  void operator()(const room::DestroyAll&) {
    room(MessageKind::DestroyAll, [&](Room& r) { return r.destroy_all(peer.actor, core.out_); });
  }
  void operator()(const room::RequestOwnership& m) {
    room(MessageKind::RequestOwnership,
         [&](Room& r) { return r.request_ownership(peer.actor, m.view, now_ms, core.out_); });
  }
  void operator()(const room::AnswerOwnership& m) {
    room(MessageKind::AnswerOwnership, [&](Room& r) { return r.answer_ownership(peer.actor, m, now_ms, core.out_); });
  }
  void operator()(const room::RemoteCall& m) {
    // Never answered: a call on a view that has just gone is an ordinary race, and a call that breaks
    // its declared rule gets nothing but a count.
    Room* r = core.room_of(peer);
    switch (r ? r->remote_call(peer.actor, m, now_ms, core.out_) : CallCheck::Refused) {
      case CallCheck::Relayed: break;
      case CallCheck::Refused: core.stats_.dropped_refused.add(); break;
      case CallCheck::UnknownMethod: core.stats_.dropped_call_unknown.add(); break;
      case CallCheck::NotAllowed: core.stats_.dropped_call_sender.add(); break;
      case CallCheck::BadArguments: core.stats_.dropped_call_args.add(); break;
      case CallCheck::OverRate: core.stats_.dropped_call_rate.add(); break;
    }
  }
  void operator()(const room::StateUpdate& m) {
    Room* r = core.room_of(peer);
    count(r ? r->relay_state(peer.actor, m, now_ms, core.out_) : StreamResult::Refused);
  }
  void operator()(const room::TransformUpdate& m) {
    Room* r = core.room_of(peer);
    count(r ? r->relay_transform(peer.actor, m, now_ms, core.out_) : StreamResult::Refused);
  }
  void count(StreamResult result) {
    if (result == StreamResult::Refused) core.stats_.dropped_refused.add();
    if (result == StreamResult::Shed) core.stats_.dropped_shed.add();
  }
  void operator()(const room::RedeemTicket& m) { core.on_redeem_ticket(id, peer, m); }
  void operator()(const room::SetScene& m) {
    room(MessageKind::SetScene, [&](Room& r) { return r.set_scene(peer.actor, m.scene, core.out_); });
  }

  // Shares its name with the namespace room; room::X still means the namespace, because lookup
  // before :: ignores functions.
  template <class Op>
  void room(MessageKind kind, Op op) {
    core.in_room(id, peer, kind, op);
  }
};

RelayCore::RelayCore(const RelayLimits& limits, room::SharedCallTable calls, RelayOutput& output, RelayStats& stats,
                     RelayLog& log)
    : limits_(limits),
      calls_(std::move(calls)),
      stats_(stats),
      log_(log),
      out_(output, stats),
      rooms_(limits.random_seed),
      cache_budget_(limits.max_cache_bytes_total),
      join_rates_(limits.joins_per_second_per_address, limits.join_burst_per_address) {}

StreamKind RelayCore::stream_kind(const room::ToRelayMessage& message) {
  if (std::holds_alternative<room::TransformUpdate>(message)) return StreamKind::Transform;
  if (std::holds_alternative<room::StateUpdate>(message)) return StreamKind::State;
  return StreamKind::Reliable;
}

void RelayCore::on_connect(PeerId id, uint64_t now_ms, const std::string& address) {
  Peer peer{PeerGuard(limits_, now_ms)};
  peer.connected_ms = now_ms;
  peer.address = address;
  peer.host = host_of(address);
  // One budget for every client of the address, kept while any of them is connected.
  auto [it, fresh] = address_budgets_.try_emplace(
      peer.host, AddressBudget{StreamBudget(limits_.messages_per_second_per_address, limits_.message_burst_per_address)});
  // Starts its clock now; a reliable take is never refused.
  if (fresh) (void)it->second.budget.take(StreamKind::Reliable, 0, now_ms);
  ++it->second.peers;
  peer.address_budget = &it->second.budget;
  peers_.put(id, std::move(peer));
  stats_.peers.set(peers_.size());
}

void RelayCore::on_disconnect(PeerId id) {
  Peer* peer = peers_.find(id);
  if (!peer) return;
  leave_room(id, *peer);
  log_.info("peer ", id, " gone (", room::log_safe(peer->nickname), ")");
  forget(*peer);
  peers_.erase(id);
  stats_.peers.set(peers_.size());
}

void RelayCore::on_packet(PeerId id, ByteView packet, uint64_t now_ms) {
  Peer* found = peers_.find(id);
  if (!found) return;
  Peer& peer = *found;
  stats_.packets_in.add();
  stats_.bytes_in.add(packet.size());
  if (packet.size() > limits_.max_message_bytes) {
    stats_.dropped_oversized.add();
    return bad_packet(id, peer, room::DecodeError::Oversized, now_ms);
  }
  if (!peer.guard.take_packet(static_cast<uint32_t>(packet.size()), now_ms)) {
    stats_.dropped_rate.add();
    return;
  }
  room::FrameReader frames(packet);
  room::ToRelayMessage message;
  room::DecodeError first_error = room::DecodeError::None;
  while (!frames.done()) {
    room::Frame frame;
    room::DecodeError error = frames.next(frame);
    if (error == room::DecodeError::None) error = room::decode(frame, message);
    if (error != room::DecodeError::None) {
      if (first_error == room::DecodeError::None) first_error = error;
      continue;  // a bad frame is dropped; the frames round it still count
    }
    if (!peer.guard.take_message(now_ms)) {
      stats_.dropped_rate.add();
      continue;
    }
    if (peer.address_budget && !peer.address_budget->take(stream_kind(message), 1, now_ms)) {
      stats_.dropped_shed.add();
      continue;
    }
    stats_.messages_in.add();
    handle(id, message, now_ms);
    // Handling may have closed the connection (a kick erases the peer).
    if (!peers_.contains(id)) return;
  }
  if (first_error != room::DecodeError::None) {
    stats_.dropped_malformed.add();
    bad_packet(id, peer, first_error, now_ms);
  }
}

void RelayCore::handle(PeerId id, const room::ToRelayMessage& message, uint64_t now_ms) {
  Peer* found = peers_.find(id);
  if (!found) return;
  Peer& peer = *found;
  if (peer.stage == Stage::AwaitingHello && !std::holds_alternative<room::Hello>(message)) {
    // Nothing but a hello makes sense before one; treat it like junk.
    stats_.dropped_refused.add();
    return bad_packet(id, peer, room::DecodeError::UnknownKind, now_ms);
  }
  // Kept for handlers that take no time argument, such as those for joining and creating, so it
  // must be set before the visit.
  now_ms_ = now_ms;
  // The peer may be erased when this returns, so the code after it must not use the reference.
  std::visit(Dispatch{*this, id, peer, now_ms}, message);
  stats_.cached_bytes.set(cache_budget_.used());
}

void RelayCore::tick(uint64_t now_ms) {
  std::vector<PeerId> silent;
  peers_.for_each([&](uint64_t id, const Peer& peer) {
    // A transport may stamp a connection later than the clock this tick was given: not yet late.
    if (peer.stage == Stage::AwaitingHello && now_ms > peer.connected_ms &&
        now_ms - peer.connected_ms >= limits_.hello_timeout_ms)
      silent.push_back(static_cast<PeerId>(id));
  });
  for (PeerId id : silent) kick(id, DisconnectCause::DisconnectByServerLogic, "no hello in time");
}

const Room* RelayCore::room_of(PeerId id) const {
  const Peer* peer = peers_.find(id);
  if (!peer || peer->stage != Stage::InRoom) return nullptr;
  return rooms_.get(peer->room);
}

bool RelayCore::entered(PeerId id) const {
  const Peer* peer = peers_.find(id);
  return peer && (peer->stage == Stage::InLobby || peer->stage == Stage::InRoom);
}

// Gives 0 for an unknown peer or one outside a room.
ActorId RelayCore::actor_of(PeerId id) const {
  const Peer* peer = peers_.find(id);
  return !peer || peer->stage != Stage::InRoom ? 0 : peer->actor;
}

// Logs only the first bad packet of a connection, so that a stream of them does not fill the log,
// but strikes for each. The peer may be gone on return, so callers must return without using it
// again.
void RelayCore::bad_packet(PeerId id, Peer& peer, room::DecodeError error, uint64_t now_ms) {
  if (!peer.warned_bad_packet) {
    peer.warned_bad_packet = true;
    log_.warn("peer ", id, " sent a bad packet (", room::decode_error_name(error), "); dropped");
  }
  if (peer.guard.strike(now_ms)) kick(id, DisconnectCause::DisconnectByServerLogic, "too many bad packets");
}

void RelayCore::kick(PeerId id, DisconnectCause cause, std::string_view reason) {
  Peer* peer = peers_.find(id);
  if (!peer) return;
  log_.warn("peer ", id, " (", peer->address, ") disconnected: ", reason);
  leave_room(id, *peer);
  out_.send(id, room::Kick{static_cast<uint8_t>(cause), std::string(reason)});
  out_.close(id, cause);
  stats_.kicks.add();
  forget(*peer);
  peers_.erase(id);
  stats_.peers.set(peers_.size());
}

void RelayCore::forget(Peer& peer) {
  const auto it = address_budgets_.find(peer.host);
  peer.address_budget = nullptr;
  if (it != address_budgets_.end() && --it->second.peers == 0) address_budgets_.erase(it);
}

// Echoes the kind of the request so that the client can tell which one failed. A refusal is
// counted but is not a strike.
void RelayCore::refuse(PeerId id, MessageKind request, std::string_view reason) {
  stats_.dropped_refused.add();
  out_.send(id, room::OperationFailed{static_cast<uint8_t>(request), std::string(reason)});
}

// The operation runs only with a real room, so the lambdas in Dispatch need no null check. It must
// return a Verdict; success sends nothing from here, since the room writes its own output through
// out_.
template <class Op>
void RelayCore::in_room(PeerId id, Peer& peer, MessageKind request, Op op) {
  Room* room = room_of(peer);
  if (!room) return refuse(id, request, "not in a room");
  const Verdict verdict = op(*room);
  if (!verdict.ok) refuse(id, request, verdict.reason);
}

void RelayCore::enter_room(PeerId id, Peer& peer, RoomId room_id) {
  Room* room = rooms_.get(room_id);
  peer.stage = Stage::InRoom;
  peer.room = room_id;
  peer.actor = room->join(id, peer.nickname, out_);
  log_.info("peer ", id, " joined room '", room::log_safe(room->name()), "' as actor ", peer.actor, " (",
            room->player_count(), " players)");
}

void RelayCore::leave_room(PeerId id, Peer& peer) {
  Room* room = room_of(peer);
  if (!room) return;
  room->leave(peer.actor, out_);
  log_.info("peer ", id, " left room '", room::log_safe(room->name()), "'");
  const std::string version = room->game_version(), name = room->name();
  const bool removed = rooms_.remove_if_empty(peer.room);
  stats_.cached_bytes.set(cache_budget_.used());
  if (removed) {
    if (region_) region_->release_name(version, name);
    stats_.rooms.set(rooms_.size());
    log_.info("room removed (", rooms_.size(), " rooms)");
  }
  peer.stage = Stage::Connected;
  peer.room = 0;
  peer.actor = 0;
}

void RelayCore::on_hello(PeerId id, Peer& peer, const room::Hello& hello) {
  if (peer.stage != Stage::AwaitingHello) return refuse(id, MessageKind::Hello, "already introduced");
  if (hello.protocol != room::kProtocolVersion)
    return kick(id, DisconnectCause::InvalidVersion, "protocol version " + std::to_string(hello.protocol) +
                                                          " (this relay speaks " +
                                                          std::to_string(room::kProtocolVersion) + ")");
  peer.stage = Stage::Connected;
  peer.game_version = hello.game_version;
  peer.nickname = hello.nickname;
  out_.send(id, room::Welcome{id, limits_.max_message_bytes});
  log_.info("peer ", id, " hello: game version '", room::log_safe(hello.game_version), "', nickname '",
            room::log_safe(hello.nickname), "'");
}

void RelayCore::on_join_lobby(PeerId id, Peer& peer) {
  if (peer.stage == Stage::InRoom) return refuse(id, MessageKind::JoinLobby, "leave the room first");
  // The lobby is optional: the join and create handlers test only for InRoom, so a peer that is
  // merely Connected may use them too.
  peer.stage = Stage::InLobby;
  out_.send(id, room::JoinedLobby{});
}

// On false the refusal has already been sent, so callers just return. The client's own bucket is
// asked first, and a client over its own rate does not draw on the allowance its address shares
// with others.
bool RelayCore::join_allowed(PeerId id, Peer& peer, MessageKind request, uint64_t now_ms) {
  if (peer.guard.take_join(now_ms) && join_rates_.take(host_of(peer.address), now_ms)) return true;
  stats_.dropped_join_rate.add();
  refuse(id, request, "joining too often; wait a moment");
  return false;
}

const char* RelayCore::cache_misfit(PeerId id, const Room& room) const {
  // A joiner is sent the whole cache at once; room for it must be there now, or every join of a
  // client that never reads would pile another copy onto the relay's queues.
  constexpr uint64_t kJoinHeadroom = 16384;  // the player list and the traffic round the join
  // A cache of 100000 bytes needs an allowance of 116384; exactly that much still fits. Null means
  // the room fits, otherwise the result is a string literal that callers may pass on freely.
  return room.cache_bytes() + kJoinHeadroom > out_.send_allowance(id) ? "the relay is too busy to send you the room"
                                                                    : nullptr;
}

void RelayCore::on_join_random(PeerId id, Peer& peer) {
  if (peer.stage == Stage::InRoom) return refuse(id, MessageKind::JoinRandom, "already in a room");
  if (!join_allowed(id, peer, MessageKind::JoinRandom, now_ms_)) return;
  const RoomId room = rooms_.pick_random(peer.game_version);
  if (room == 0 && region_) {
    // This node's own rooms first (no move); then any other node's.
    if (const auto hand_over = region_->place_random(peer.game_version, now_ms_)) return send_hand_over(id, *hand_over);
  }
  if (room == 0) {
    out_.send(id, room::JoinRandomFailed{"no open room with a free place"});
    return;
  }
  // One room is picked per request; if its cache does not fit, the client is told so and no second
  // room is tried. The answer is JoinRandomFailed, not a general refusal.
  if (const char* why = cache_misfit(id, *rooms_.get(room))) {
    stats_.dropped_budget.add();
    out_.send(id, room::JoinRandomFailed{why});
    return;
  }
  enter_room(id, peer, room);
}

void RelayCore::on_create_room(PeerId id, Peer& peer, const room::CreateRoom& request) {
  if (peer.stage == Stage::InRoom) return refuse(id, MessageKind::CreateRoom, "already in a room");
  if (!join_allowed(id, peer, MessageKind::CreateRoom, now_ms_)) return;
  // The wish is put in the form of a ticket grant so that a direct request and a redeemed ticket
  // share create_local and finish_create.
  TicketGrant wanted;
  wanted.kind = TicketGrant::Kind::CreateRoom;
  wanted.game_version = peer.game_version;
  wanted.room = request.name;
  wanted.max_players = request.max_players;
  wanted.visible = request.visible;
  wanted.open = request.open;
  // If this node already has the name, the region is not asked for a better place, and
  // create_local refuses the request.
  if (region_ && rooms_.find(peer.game_version, request.name) == 0) {
    if (const auto hand_over = region_->place_create(wanted, now_ms_)) return send_hand_over(id, *hand_over);
  }
  create_local(id, peer, wanted, MessageKind::CreateRoom);
}

void RelayCore::create_local(PeerId id, Peer& peer, const TicketGrant& wanted, MessageKind request) {
  // Checked before a claim goes out, so that a request bound to fail does not occupy a name in the
  // region. finish_create checks again because other rooms may appear while the answer is pending.
  if (rooms_.size() >= limits_.max_rooms) return refuse(id, request, "relay room limit reached");
  if (rooms_.find(wanted.game_version, wanted.room) != 0) return refuse(id, request, "a room with that name exists");
  // A room without a requested name needs no claim, since generated names carry this node's
  // prefix.
  if (!region_ || wanted.room.empty()) return finish_create(id, peer, wanted, request);
  // The name must be free on every node; the answer comes back through on_name_claimed.
  if (peer.claim != 0) return refuse(id, request, "a room creation is already under way");
  // Counting starts at 1, which leaves 0 free to mean no claim. Both records are written before
  // claim_name is called, so the answer finds them however soon it comes.
  peer.claim = ++next_claim_;
  claims_[peer.claim] = {id, wanted};
  region_->claim_name(peer.claim, wanted.game_version, wanted.room);
}

void RelayCore::on_name_claimed(uint64_t request, ClaimResult result) {
  const auto it = claims_.find(request);
  // An unknown request number, or a second answer to the same one, is ignored.
  if (it == claims_.end()) return;
  const PendingCreate pending = std::move(it->second);
  claims_.erase(it);
  Peer* peer = peers_.find(pending.peer);
  // The claim number is compared as well as the id, because an id may by now belong to a new
  // connection. If peer 7 made claim 3 and left, a new peer 7 starts with claim 0 and does not
  // inherit the room. A peer that has entered another room meanwhile is not waiting either.
  const bool waiting = peer && peer->claim == request && peer->stage != Stage::InRoom;
  // Cleared even when the peer is in another room by now, or it could never create a named room
  // again.
  if (peer && peer->claim == request) peer->claim = 0;
  if (!waiting) {
    // The client went away meanwhile: the name goes back.
    if (result == ClaimResult::Claimed) region_->release_name(pending.room.game_version, pending.room.room);
    return;
  }
  if (result == ClaimResult::Taken) {
    stats_.region_names_taken.add();
    return refuse(pending.peer, MessageKind::CreateRoom, "a room with that name exists in the region");
  }
  // Creation goes ahead without the region's word; the name is then checked only against this
  // node's rooms.
  if (result == ClaimResult::Unavailable) stats_.region_unchecked_names.add();
  finish_create(pending.peer, *peer, pending.room, MessageKind::CreateRoom);
}

void RelayCore::finish_create(PeerId id, Peer& peer, const TicketGrant& wanted, MessageKind request) {
  if (rooms_.size() >= limits_.max_rooms) return refuse(id, request, "relay room limit reached");
  RoomOptions options;
  options.game_version = wanted.game_version;
  options.name = wanted.room;
  options.max_players = static_cast<uint8_t>(std::min<uint32_t>(wanted.max_players, limits_.max_room_players));
  options.visible = wanted.visible;
  options.open = wanted.open;
  options.max_objects = limits_.max_objects_per_room;
  options.max_pending_transfers = limits_.max_pending_transfers;
  options.max_pending_transfers_per_player = limits_.max_pending_transfers_per_player;
  options.transfer_timeout_ms = limits_.transfer_timeout_ms;
  options.max_cache_bytes = limits_.max_cache_bytes_per_room;
  options.shared_cache = &cache_budget_;
  options.deliveries_per_second = limits_.room_deliveries_per_second;
  options.delivery_burst = limits_.room_delivery_burst;
  options.calls = calls_;
  const RoomId room = rooms_.create(std::move(options));
  if (room == 0) return refuse(id, request, "a room with that name exists");
  stats_.rooms.set(rooms_.size());
  log_.info("room '", room::log_safe(rooms_.get(room)->name()), "' created for version '",
            room::log_safe(wanted.game_version), "' (", rooms_.size(), " rooms)");
  enter_room(id, peer, room);
}

// Leaves the peer's stage and connection as they are; it is up to the client to move.
void RelayCore::send_hand_over(PeerId id, const HandOver& hand_over) {
  stats_.region_hand_overs.add();
  out_.send(id, room::MoveToNode{hand_over.host, hand_over.port, room::ByteView(hand_over.ticket)});
}

void RelayCore::on_redeem_ticket(PeerId id, Peer& peer, const room::RedeemTicket& request) {
  if (peer.stage == Stage::InRoom) return refuse(id, MessageKind::RedeemTicket, "already in a room");
  if (!region_) return refuse(id, MessageKind::RedeemTicket, "this relay is not part of a region");
  if (!join_allowed(id, peer, MessageKind::RedeemTicket, now_ms_)) return;
  std::string why;
  const std::optional<TicketGrant> grant = region_->redeem(request.ticket, now_ms_, why);
  // The versions must match because join_named searches under the peer's version, not the
  // ticket's.
  if (grant && grant->game_version != peer.game_version) why = "the ticket is for another game version";
  // Any text in why counts as failure, so redeem must leave it empty when it grants a ticket.
  if (!grant || !why.empty()) {
    stats_.region_tickets_refused.add();
    log_.warn("peer ", id, " (", peer.address, ") showed a bad ticket: ", why);
    return refuse(id, MessageKind::RedeemTicket, why);
  }
  stats_.region_tickets_redeemed.add();
  // Neither path asks the region for another node, so a client that arrives with a ticket is not
  // handed on again.
  if (grant->kind == TicketGrant::Kind::JoinRoom) return join_named(id, peer, grant->room, MessageKind::RedeemTicket);
  create_local(id, peer, *grant, MessageKind::RedeemTicket);
}

// Belongs before the first room is created, since names generated earlier lack the prefix. Passing
// null leaves the current prefix in place.
void RelayCore::set_region(RegionLink* region) {
  region_ = region;
  if (region_) rooms_.set_name_prefix(region_->name_prefix());
}

// Returns copies, so the list stays valid when rooms change. Closed and hidden rooms are included,
// marked by their flags.
std::vector<RoomRecord> RelayCore::room_records() const {
  std::vector<RoomRecord> out;
  out.reserve(rooms_.size());
  rooms_.for_each([&](const Room& room) {
    out.push_back({room.game_version(), room.name(), static_cast<uint32_t>(room.player_count()), room.max_players(),
                   room.open(), room.visible()});
  });
  return out;
}

void RelayCore::on_join_room(PeerId id, Peer& peer, const room::JoinRoom& request) {
  if (peer.stage == Stage::InRoom) return refuse(id, MessageKind::JoinRoom, "already in a room");
  // Charged before the name is looked up, so guesses at names that do not exist use up the join
  // rate too.
  if (!join_allowed(id, peer, MessageKind::JoinRoom, now_ms_)) return;
  join_named(id, peer, request.name, MessageKind::JoinRoom);
}

void RelayCore::join_named(PeerId id, Peer& peer, const std::string& name, MessageKind request) {
  const RoomId room_id = rooms_.find(peer.game_version, name);
  // Relies on get returning null for the 0 that find gives when there is no such room.
  Room* room = rooms_.get(room_id);
  if (!room && region_ && request == MessageKind::JoinRoom) {
    // Not here: another node may hold it (never for a ticket, which names this node's own room).
    if (const auto hand_over = region_->place_named(peer.game_version, name, now_ms_)) return send_hand_over(id, *hand_over);
  }
  if (!room) return refuse(id, request, "no such room");
  if (!room->open()) return refuse(id, request, "the room is closed");
  // A room that has run out of actor numbers is reported as full even if it has free places.
  if (room->full() || !room->has_actor_numbers_left()) return refuse(id, request, "the room is full");
  if (const char* why = cache_misfit(id, *room)) {
    stats_.dropped_budget.add();
    return refuse(id, request, why);
  }
  enter_room(id, peer, room_id);
}

void RelayCore::on_leave_room(PeerId id, Peer& peer) {
  // Unlike leave_room, which stays silent, an explicit request outside a room is answered with a
  // refusal.
  if (peer.stage != Stage::InRoom) return refuse(id, MessageKind::LeaveRoom, "not in a room");
  leave_room(id, peer);
  out_.send(id, room::LeftRoom{});
}

void RelayCore::on_set_nickname(Peer& peer, const room::SetNickname& request) {
  // Stored even outside a room, because enter_room passes it on at the next join.
  peer.nickname = request.nickname;
  if (Room* room = room_of(peer)) room->set_nickname(peer.actor, request.nickname, out_);
}

}  // namespace rf::relay
