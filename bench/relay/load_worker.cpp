#include "load_worker.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace rf::bench {
namespace {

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
    c.id = plan_.rooms[c.slot] * plan_.clients_per_room + c.index;
  }
  payload_.assign(std::max<uint32_t>(plan_.payload_bytes, 16), 0);
  links_ = plan_.transport == LoadTransport::WebSocket ? make_ws_links(n) : make_enet_links(n, plan_.ping_interval_ms);
  report_.clients = 0;
}

LoadWorker::~LoadWorker() = default;

std::string LoadWorker::room_name(uint32_t slot) const { return "bench-" + std::to_string(plan_.rooms[slot]); }

template <class M>
void LoadWorker::send(Client& client, const M& message, bool reliable) {
  scratch_.clear();
  if (!room::encode(message, scratch_) || !client.linked) return;
  links_->send(static_cast<size_t>(&client - clients_.data()), room::ByteView(scratch_), reliable);
}

bool LoadWorker::open_link(Client& client, const room::Endpoint& node) {
  client.linked = links_->open(static_cast<size_t>(&client - clients_.data()), node);
  return client.linked;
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
  if (c.linked) links_->abandon(static_cast<size_t>(&c - clients_.data()));
  c.linked = false;
  if (!open_link(c, {m.host, m.port})) return fail(c);
  c.stage = Stage::Connecting;
  ++handshakes_;
}

void LoadWorker::retry_due() {
  const int64_t now = now_ns();
  for (Client& c : clients_)
    if (c.stage == Stage::Retrying && now >= c.retry_at_ns) send_join(c);
}

void LoadWorker::connect_more() {
  while (next_to_connect_ < clients_.size() && handshakes_ < plan_.connect_concurrency) {
    Client& c = clients_[next_to_connect_];
    const room::Endpoint& node = region() ? plan_.entries[c.entry] : plan_.relay;
    if (!open_link(c, node)) {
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

void LoadWorker::on_packet(Client& c, room::ByteView packet, const RunWindow* window) {
  const int64_t received = now_ns();
  room::FrameReader frames(packet);
  room::ToClientMessage message;
  while (!frames.done()) {
    room::Frame frame;
    if (frames.next(frame) != room::DecodeError::None || room::decode(frame, message) != room::DecodeError::None)
      return;
    if (const auto* state = std::get_if<room::StateRelayed>(&message)) {
      if (window) on_delivery(*state, received, *window);
    } else {
      on_join_message(c, message);
    }
  }
}

void LoadWorker::on_event(const LinkEvent& event, const RunWindow* window) {
  if (event.client >= clients_.size()) return;
  Client& c = clients_[event.client];
  switch (event.type) {
    case LinkEvent::Type::Connected:
      c.stage = Stage::Introduced;
      send(c, room::Hello{room::kProtocolVersion, "bench", "b" + std::to_string(c.id)});
      break;
    case LinkEvent::Type::Packet: on_packet(c, event.bytes, window); break;
    case LinkEvent::Type::Closed:
      c.linked = false;
      if (window) ++report_.disconnects;
      fail(c);
      break;
  }
}

void LoadWorker::service(uint32_t timeout_ms, const RunWindow* window) {
  links_->service(timeout_ms, [&](const LinkEvent& event) { on_event(event, window); });
}

void LoadWorker::join(std::chrono::milliseconds timeout) {
  std::vector<room::Endpoint> nodes{plan_.relay};
  nodes.insert(nodes.end(), plan_.entries.begin(), plan_.entries.end());
  if (!links_ || !links_->prepare(nodes, timeout)) {
    for (Client& c : clients_) fail(c);
    return;
  }
  for (Client& c : clients_)
    if (region()) c.entry = (c.id / plan_.clients_per_room + c.index) % static_cast<uint32_t>(plan_.entries.size());
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (settled_ < clients_.size() && std::chrono::steady_clock::now() < deadline) {
    connect_more();
    service(5, nullptr);
    if (region()) retry_due();
  }
  for (Client& c : clients_)
    if (c.stage != Stage::Joined) fail(c);
  links_->flush();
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
  if (!links_) return;
  std::mt19937_64 random(plan_.seed);
  const int64_t period = 1'000'000'000 / std::max<uint32_t>(plan_.hz, 1);
  std::vector<size_t> order;
  for (size_t i = 0; i < clients_.size(); ++i) {
    // A random phase spreads each room's sends over the period.
    clients_[i].phase_ns = static_cast<int64_t>(random() % static_cast<uint64_t>(period));
    if (clients_[i].stage == Stage::Joined) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return clients_[a].phase_ns < clients_[b].phase_ns; });
  size_t next = 0;
  int64_t cycle_start = w.t0;
  for (;;) {
    const int64_t now = now_ns();
    if (now >= w.drain_end) break;
    bool sent = false;
    while (!order.empty()) {
      const int64_t due = cycle_start + clients_[order[next]].phase_ns;
      if (due > now || due >= w.end) break;
      Client& c = clients_[order[next]];
      if (c.stage == Stage::Joined && c.linked) send_payload(c, due, w);
      sent = true;
      if (++next == order.size()) {
        next = 0;
        cycle_start += period;
      }
    }
    if (sent) links_->flush();
    int64_t wake = w.drain_end;
    if (!order.empty()) wake = std::min(wake, cycle_start + clients_[order[next]].phase_ns);
    // Both transports wait in whole milliseconds: round up, so the loop sleeps instead of spinning; a send may
    // leave up to 1 ms late (it is stamped when it leaves, so latency figures are unaffected).
    const int64_t wait_ms = std::clamp<int64_t>((wake - now_ns() + 999'999) / 1'000'000, 0, 5);
    service(static_cast<uint32_t>(wait_ms), &w);
  }
}

}  // namespace rf::bench
