/*
 * Plays the clients of some rooms over a single ENet host, on one thread. During join, each client
 * moves through its stages as events arrive: connect, Hello, Welcome, then creating or joining a
 * room, with the first client of a room creating it for the others. In a region, the others ask
 * for a random room and may be handed to another node with a ticket. During run, the joined
 * clients send stamped payloads on a fixed schedule, and incoming copies are measured by the stamp
 * they carry. join must come before run, and both use the same event path, told apart by whether a
 * window is passed.
 */
#include "load_worker.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace rf::bench {
namespace {

constexpr int kSocketBufferBytes = 4 << 20;

// Written low byte first whatever the machine's own order, so that get_u64 reads back what put_u64
// wrote.
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_u64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint64_t get_u64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

}  // namespace

int64_t LoadWorker::now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

LoadWorker::LoadWorker(WorkerPlan plan) : plan_(std::move(plan)) {
  const size_t n = plan_.rooms.size() * plan_.clients_per_room;
  clients_.resize(n);
  room_ready_.assign(plan_.rooms.size(), false);
  room_failed_.assign(plan_.rooms.size(), false);
  for (size_t i = 0; i < n; ++i) {
    Client& c = clients_[i];
    c.slot = static_cast<uint32_t>(i / plan_.clients_per_room);
    c.index = static_cast<uint32_t>(i % plan_.clients_per_room);
    // Clients lie room by room: with rooms {1, 3} of 8 clients, entry 10 has slot 1 and index 2,
    // and its id is 3 * 8 + 2 = 26. Ids are unique across workers as long as no room is given to
    // two of them.
    c.id = plan_.rooms[c.slot] * plan_.clients_per_room + c.index;
  }
  // send_payload writes a 16-byte header into this buffer, so it is never smaller than that.
  payload_.assign(std::max<uint32_t>(plan_.payload_bytes, 16), 0);
  // One peer slot per client and none to spare; ENet refuses a host with no peers, hence the
  // minimum of 1.
  host_ = enet_host_create(nullptr, std::max<size_t>(n, 1), room::kChannelCount, 0, 0);
  if (host_) {
    setsockopt(host_->socket, SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    setsockopt(host_->socket, SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
  }
  report_.clients = 0;
}

LoadWorker::~LoadWorker() {
  if (host_) enet_host_destroy(host_);
}

std::string LoadWorker::room_name(uint32_t slot) const { return "bench-" + std::to_string(plan_.rooms[slot]); }

// Does nothing when the message cannot be encoded or the client has no peer, so callers need not
// check first.
template <class M>
void LoadWorker::send(Client& client, const M& message, bool reliable) {
  scratch_.clear();
  if (!room::encode(message, scratch_) || !client.peer) return;
  // ENet copies the bytes here, which lets scratch_ be reused for the next message.
  ENetPacket* p = enet_packet_create(scratch_.data(), scratch_.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  // A successful send hands the packet to ENet; after a failed one it is still ours to free.
  if (enet_peer_send(client.peer, reliable ? room::kReliableChannel : room::kUnreliableChannel, p) != 0) enet_packet_destroy(p);
}

ENetPeer* LoadWorker::connect_peer(const room::Endpoint& node, size_t index) {
  ENetAddress address{};
  enet_address_set_host_ip(&address, node.host.c_str());
  address.port = node.port;
  const auto token = tokens_.find({node.host, node.port});
  // Nodes whose token was not fetched by address, such as the single relay, get token_.
  ENetPeer* peer = enet_host_connect(host_, &address, room::kChannelCount, token == tokens_.end() ? token_ : token->second);
  // The peer carries the client's index rather than a pointer; on_event uses it to find the client
  // again.
  if (peer) peer->data = reinterpret_cast<void*>(index);
  return peer;
}

void LoadWorker::send_join(Client& c) {
  c.stage = Stage::Joining;
  // Set again on each retry, so the join latency runs from the latest request and includes any
  // hand-over that follows it.
  c.join_sent_ns = now_ns();
  if (region()) send(c, room::JoinRandom{});
  else send(c, room::JoinRoom{room_name(c.slot)});
}

void LoadWorker::move(Client& c, const room::MoveToNode& m) {
  // The entry node sent us on: leave it and show the ticket at the room's node.
  ++report_.hand_overs;
  c.ticket.assign(m.ticket.begin(), m.ticket.end());
  if (c.peer) {
    // An index no client can have: on_event drops whatever still arrives for the old peer instead
    // of taking it for this client's new connection.
    c.peer->data = reinterpret_cast<void*>(SIZE_MAX);
    // Frees the peer slot at once, without waiting for an answer. The host has just one slot per
    // client, so the new connection may need this one.
    enet_peer_disconnect_now(c.peer, 0);
  }
  c.peer = connect_peer({m.host, m.port}, static_cast<size_t>(&c - clients_.data()));
  if (!c.peer) return fail(c);
  c.stage = Stage::Connecting;
  ++handshakes_;
}

void LoadWorker::retry_due() {
  const int64_t now = now_ns();
  for (Client& c : clients_)
    if (c.stage == Stage::Retrying && now >= c.retry_at_ns) send_join(c);
}

void LoadWorker::connect_more() {
  // handshakes_ counts clients between their connect and the relay's Welcome, and new ones start
  // only below the limit. Clients go in order, so a room's creator starts before its other
  // members.
  while (next_to_connect_ < clients_.size() && handshakes_ < plan_.connect_concurrency) {
    Client& c = clients_[next_to_connect_];
    const room::Endpoint& node = region() ? plan_.entries[c.entry] : plan_.relay;
    c.peer = connect_peer(node, next_to_connect_);
    if (!c.peer) {
      fail(c);
    } else {
      c.stage = Stage::Connecting;
      ++handshakes_;
    }
    ++next_to_connect_;
  }
}

// Settles a client as failed, at most once. The counters depend on the stage it leaves: a
// handshake in progress gives its place back, and a joined client was already counted as settled.
// However many members fail, the room adds one join error.
void LoadWorker::fail(Client& client) {
  if (client.stage == Stage::Failed) return;
  if (client.stage == Stage::Connecting || client.stage == Stage::Introduced) --handshakes_;
  if (client.stage != Stage::Joined) ++settled_;
  client.stage = Stage::Failed;
  if (room_failed_[client.slot]) return;
  room_failed_[client.slot] = true;
  ++report_.join_errors;
  // Members still waiting for this room to be created would wait for nothing.
  for (uint32_t i = 0; i < plan_.clients_per_room; ++i) {
    Client& member = clients_[client.slot * plan_.clients_per_room + i];
    // The room is already marked as failed, so this nested call returns before reaching the loop
    // again.
    if (member.stage == Stage::WaitingForRoom) fail(member);
  }
}

void LoadWorker::room_created(uint32_t slot) {
  room_ready_[slot] = true;
  // Starts at 1 because client 0 is the creator and already in the room. Members that are welcomed
  // later find room_ready_ set and join by themselves.
  for (uint32_t i = 1; i < plan_.clients_per_room; ++i) {
    Client& c = clients_[slot * plan_.clients_per_room + i];
    if (c.stage == Stage::WaitingForRoom) send_join(c);
  }
}

// Tells a join worth repeating from a real failure: either no random room was found, or the ticket
// could not be redeemed.
bool LoadWorker::random_join_lost(const room::ToClientMessage& message) {
  if (std::holds_alternative<room::JoinRandomFailed>(message)) return true;
  const auto* failed = std::get_if<room::OperationFailed>(&message);
  return failed && failed->request == static_cast<uint8_t>(room::MessageKind::RedeemTicket);
}

void LoadWorker::on_join_message(Client& c, const room::ToClientMessage& message) {
  if (std::holds_alternative<room::Welcome>(message) && c.stage == Stage::Introduced) {
    --handshakes_;
    // A ticket means this Welcome comes from the node the client was sent to, so it must be
    // checked before the index and room tests, which are for first connections.
    if (!c.ticket.empty()) {
      c.stage = Stage::Joining;
      send(c, room::RedeemTicket{room::ByteView(c.ticket)});
    } else if (c.index == 0) {
      c.stage = Stage::Joining;
      send(c, room::CreateRoom{room_name(c.slot), static_cast<uint8_t>(plan_.clients_per_room), true, true});
    } else if (room_ready_[c.slot]) {
      send_join(c);
    } else {
      c.stage = Stage::WaitingForRoom;
    }
  } else if (const auto* m = std::get_if<room::MoveToNode>(&message); m && c.stage == Stage::Joining) {
    move(c, *m);
  } else if (c.stage == Stage::Joining && c.index != 0 && c.retries < 40 && random_join_lost(message)) {
    // The rooms made so far are full or not yet in this node's view of the region, or the room we
    // were sent to filled up before we got there: ask again soon, as the game's client does.
    ++c.retries;
    ++report_.join_retries;
    c.stage = Stage::Retrying;
    c.retry_at_ns = now_ns() + 250'000'000;
  } else if (const auto* joined = std::get_if<room::JoinedRoom>(&message); joined && c.stage == Stage::Joining) {
    c.ticket.clear();
    if (region() && c.index != 0) {
      ++report_.random_joins;
      report_.join_latency.record(double(now_ns() - c.join_sent_ns) / 1000.0);
    }
    // Derived from the actor number so that clients in one room do not collide: actor 3 uses view
    // 3001.
    c.view = joined->actor * 1000 + 1;
    room::SpawnInfo spawn;
    spawn.view = c.view;
    spawn.template_name = "bench";
    send(c, room::Instantiate{spawn});
    c.stage = Stage::Joined;
    ++settled_;
    ++report_.clients;
    // Only now does the room exist for the others, so the waiting members may ask to join.
    if (c.index == 0) room_created(c.slot);
  } else if (std::holds_alternative<room::OperationFailed>(message) || std::holds_alternative<room::Kick>(message) ||
             std::holds_alternative<room::JoinRandomFailed>(message)) {
    // A refusal that reaches a client already in its room does not undo the join.
    if (c.stage != Stage::Joined) fail(c);
  }
}

void LoadWorker::on_delivery(const room::StateRelayed& state, int64_t received_ns, const RunWindow& w) {
  // Too short to hold the header, so there is no send time to read.
  if (state.payload.size() < 16) return;
  const auto sent_ns = static_cast<int64_t>(get_u64(state.payload.data() + 8));
  if (received_ns >= w.start && received_ns < w.end) ++report_.received_during_window;
  // Messages are assigned to the window by when they were sent, not by when they arrived. One sent
  // just before the end and received during the drain counts as delivered; one from the warm-up
  // does not, even if it arrives inside the window.
  if (sent_ns < w.start || sent_ns >= w.end) return;
  if (received_ns < w.drain_end) {
    ++report_.delivered_in_window;
    report_.latency.record(double(received_ns - sent_ns) / 1000.0);
  } else {
    ++report_.delivered_late;
  }
}

void LoadWorker::on_packet(Client& c, const ENetPacket& packet, const RunWindow* window) {
  // Taken once, before decoding, so that every message in the packet gets the same arrival time
  // and decoding does not add to the latency.
  const int64_t received = now_ns();
  room::FrameReader frames(room::ByteView(packet.data, packet.dataLength));
  room::ToClientMessage message;
  while (!frames.done()) {
    room::Frame frame;
    // After a bad frame the rest of the packet is given up, while messages already handled stay
    // counted.
    if (frames.next(frame) != room::DecodeError::None || room::decode(frame, message) != room::DecodeError::None)
      return;
    if (const auto* state = std::get_if<room::StateRelayed>(&message)) {
      if (window) on_delivery(*state, received, *window);
    } else {
      on_join_message(c, message);
    }
  }
}

void LoadWorker::on_event(const ENetEvent& event, const RunWindow* window) {
  const auto index = reinterpret_cast<size_t>(event.peer->data);
  // Peers released by move hold SIZE_MAX and end here. The packet must still be freed, since ENet
  // leaves received packets to the receiver.
  if (index >= clients_.size()) {
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    return;
  }
  Client& c = clients_[index];
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      enet_peer_ping_interval(event.peer, plan_.ping_interval_ms);
      // Like the game's transport: the streams must not be dropped by ENet's round-trip heuristic.
      enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                   ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
      c.stage = Stage::Introduced;
      send(c, room::Hello{room::kProtocolVersion, "bench", "b" + std::to_string(c.id)});
      break;
    case ENET_EVENT_TYPE_RECEIVE:
      on_packet(c, *event.packet, window);
      enet_packet_destroy(event.packet);
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      // ENet may reuse the peer after this event, so the pointer is dropped before anything can
      // send through it.
      c.peer = nullptr;
      if (window) ++report_.disconnects;
      fail(c);
      break;
    case ENET_EVENT_TYPE_NONE: break;
  }
}

// Waits for the first event only, then handles the ones already queued without waiting, so a burst
// does not cost one wait per message.
void LoadWorker::service(uint32_t timeout_ms, const RunWindow* window) {
  ENetEvent event;
  if (enet_host_service(host_, &event, timeout_ms) <= 0) return;
  on_event(event, window);
  while (enet_host_check_events(host_, &event) > 0) on_event(event, window);
}

void LoadWorker::join(std::chrono::milliseconds timeout) {
  if (!host_) {
    for (Client& c : clients_) fail(c);
    return;
  }
  ENetAddress relay{};
  enet_address_set_host_ip(&relay, plan_.relay.host.c_str());
  relay.port = plan_.relay.port;
  // Every client of this host shares its socket, so one connect token per node serves them all.
  if (!room::fetch_connect_token(host_, relay, timeout, token_)) {
    for (Client& c : clients_) fail(c);
    return;
  }
  for (size_t i = 0; i < plan_.entries.size(); ++i) {
    const room::Endpoint& node = plan_.entries[i];
    ENetAddress address{};
    enet_address_set_host_ip(&address, node.host.c_str());
    address.port = node.port;
    uint32_t token = 0;
    if (!room::fetch_connect_token(host_, address, timeout, token)) {
      for (Client& c : clients_) fail(c);
      return;
    }
    tokens_[{node.host, node.port}] = token;
  }
  // Spreads a room's members over the entry nodes, and shifts the start from room to room: with 3
  // entries, member 2 of room 4 uses entry (4 + 2) % 3 = 0.
  for (Client& c : clients_)
    if (region()) c.entry = (c.id / plan_.clients_per_room + c.index) % static_cast<uint32_t>(plan_.entries.size());
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Every client ends up settled by joining or failing; the deadline covers those that never get
  // an answer.
  while (settled_ < clients_.size() && std::chrono::steady_clock::now() < deadline) {
    connect_more();
    service(5, nullptr);
    if (region()) retry_due();
  }
  for (Client& c : clients_)
    if (c.stage != Stage::Joined) fail(c);
  enet_host_flush(host_);
}

void LoadWorker::send_payload(Client& c, int64_t due_ns, const RunWindow& w) {
  const int64_t now = now_ns();
  put_u32(payload_.data(), c.id);
  put_u32(payload_.data() + 4, c.seq++);
  // Stamped with the real send time rather than the due time, so a late loop shows up in send_lag
  // and not in the latency.
  put_u64(payload_.data() + 8, static_cast<uint64_t>(now));
  send(c, room::StateUpdate{c.view, room::ByteView(payload_.data(), plan_.payload_bytes)}, false);
  if (now >= w.start && now < w.end) {
    ++report_.sent_in_window;
    // The sender gets no copy, so one send in a room of 8 should bring 7 deliveries.
    report_.expected_in_window += plan_.clients_per_room - 1;
    report_.send_lag.record(double(now - due_ns) / 1000.0);
  }
}

void LoadWorker::run(const RunWindow& w) {
  if (!host_) return;
  std::mt19937_64 random(plan_.seed);
  // At 20 messages per second this is 50,000,000 ns.
  const int64_t period = 1'000'000'000 / std::max<uint32_t>(plan_.hz, 1);
  std::vector<size_t> order;
  for (size_t i = 0; i < clients_.size(); ++i) {
    // A random phase spreads each room's sends over the period.
    clients_[i].phase_ns = static_cast<int64_t>(random() % static_cast<uint64_t>(period));
    if (clients_[i].stage == Stage::Joined) order.push_back(i);
  }
  // In phase order, the next client due is always at the position next, so the loop never has to
  // search.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return clients_[a].phase_ns < clients_[b].phase_ns; });
  size_t next = 0;
  int64_t cycle_start = w.t0;
  for (;;) {
    const int64_t now = now_ns();
    if (now >= w.drain_end) break;
    bool sent = false;
    while (!order.empty()) {
      const int64_t due = cycle_start + clients_[order[next]].phase_ns;
      // If the loop has fallen behind, it sends all that is overdue before it goes on; no send due
      // at or after the window's end goes out.
      if (due > now || due >= w.end) break;
      Client& c = clients_[order[next]];
      if (c.stage == Stage::Joined && c.peer) send_payload(c, due, w);
      sent = true;
      // A full round is done: the same phases apply again one period later. Adding the period,
      // instead of reading the clock, keeps delays from building up.
      if (++next == order.size()) {
        next = 0;
        cycle_start += period;
      }
    }
    if (sent) enet_host_flush(host_);
    int64_t wake = w.drain_end;
    if (!order.empty()) wake = std::min(wake, cycle_start + clients_[order[next]].phase_ns);
    // ENet waits in whole milliseconds: round up, so the loop sleeps instead of spinning; a send may
    // leave up to 1 ms late (it is stamped when it leaves, so latency figures are unaffected).
    const int64_t wait_ms = std::clamp<int64_t>((wake - now_ns() + 999'999) / 1'000'000, 0, 5);
    // A gap of 1.2 ms becomes a wait of 2, and longer ones are capped at 5; an arriving packet
    // ends the wait early.
    service(static_cast<uint32_t>(wait_ms), &w);
  }
}

}  // namespace rf::bench
