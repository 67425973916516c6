#include "enet_relay_server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "connect_token.h"
#include "datagram_filter.h"
#include "platform/roomlogic/steady_ms.h"

namespace rf::relay {
namespace {

// Unreliable bundles stay below one datagram: ENet would fragment a bigger one reliably.
constexpr size_t kUnreliableBundleBytes = 1200;
constexpr size_t kReliableBundleBytes = 16384;
constexpr uint32_t kHousekeepingMs = 100;
constexpr uint32_t kShutdownWaitMs = 1000;
constexpr uint32_t kPeerBits = 12;   // ENet allows at most 4095 peers per host
constexpr uint32_t kIndexBits = 16;  // host number and peer number: at most 16 hosts
constexpr size_t kMaxHosts = size_t(1) << (kIndexBits - kPeerBits);
constexpr size_t kPeersPerHost = (size_t(1) << kPeerBits) - 1;
constexpr uint32_t kEnetDatagramsPerService = 256;  // ENet's own cap per receive pass
// Bounds one turn of the loop, so that flushing and housekeeping still happen under a flood.
constexpr int kMaxServiceRounds = 16;
// Freed memory is handed back to the system once this much has gone since the last time.
constexpr uint64_t kTrimBytes = 4u << 20;
constexpr uint32_t kTrimIntervalMs = 1000;

uint64_t steady_us() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

using room::steady_ms;

std::string address_text(const ENetAddress& address) {
  char host[64] = "?";
  enet_address_get_host_ip(&address, host, sizeof host);
  return std::string(host) + ":" + std::to_string(address.port);
}

}  // namespace

EnetRelayServer::EnetRelayServer(const ServerSettings& settings, RelayLog& log)
    : settings_(settings),
      log_(log),
      core_(settings.limits, settings.calls, *this, stats_, log),
      pacer_(settings.flush_interval_ms, settings.flush_target_cpu_pct) {}

EnetRelayServer::~EnetRelayServer() {
  ws_.reset();      // before the region it tells of its clients' transport
  region_.reset();  // before the core it is linked to
  for (ENetHost* host : hosts_) enet_host_destroy(host);
}

bool EnetRelayServer::start(std::string& error) {
  // A relay without the game's calls would drop every one of them: it does not start.
  if (!settings_.calls || settings_.calls->empty()) {
    error = "no table of remote calls (--call-table)";
    return false;
  }
  if (enet_initialize() != 0) {
    error = "ENet failed to initialise";
    return false;
  }
  if (!gate_.configure(settings_.gate, error)) return false;
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, settings_.bind.c_str()) != 0) {
    error = "bad bind address '" + settings_.bind + "' (an IPv4 address is expected)";
    return false;
  }
  address.port = settings_.port;
  if (!open_hosts(address, error)) return false;
  slots_.assign(hosts_.size() << kPeerBits, Slot{});
  for (Slot& slot : slots_) slot.queued_total = &queued_total_;
  size_t peers = 0;
  for (const ENetHost* host : hosts_) peers += host->peerCount;
  log_.status("listening on ", settings_.bind, ":", port_, " (", peers, " peers, ", settings_.max_peers_per_address,
            " per address", hosts_.size() > 1 ? ", " + std::to_string(hosts_.size()) + " sockets" : std::string(),
            ")");
  if (settings_.ws) {
    ws_ = std::make_unique<WsRelayServer>(settings_, core_, stats_, log_, gate_, queued_total_,
                                          [this](PeerId id, room::DisconnectCause cause, const char* reason) {
                                            kick_later(id, cause, reason);
                                          },
                                          [this](const char* reason) { return mark_worst(reason); });
    if (!ws_->start(error)) return false;
  }
  if (!settings_.region.redis.empty()) {
    region_ = std::make_unique<RegionNode>(settings_.region, stats_, log_);
    if (!region_->start(settings_.bind, port_, error, ws_port(), settings_.ws_public_address)) return false;
    if (ws_) ws_->set_region(region_.get());
    core_.set_region(region_.get());
  }
  return true;
}

bool EnetRelayServer::open_hosts(const ENetAddress& address, std::string& error) {
  const size_t wanted = std::clamp<size_t>(settings_.max_peers, 1, kMaxHosts * kPeersPerHost);
  const size_t count = (wanted + kPeersPerHost - 1) / kPeersPerHost;
  const size_t per_host = (wanted + count - 1) / count;
  ENetAddress shared = address;
  for (size_t i = 0; i < count; ++i) {
    // One host binds as ENet does; only a relay that needs several shares its port.
    ENetHost* host = count == 1 ? enet_host_create(&shared, per_host, room::kChannelCount, 0, 0)
                                : open_shared_host(shared, per_host);
    if (!host) {
      error = "cannot listen on " + settings_.bind + ":" + std::to_string(shared.port) + " (port in use?)";
      return false;
    }
    hosts_.push_back(host);
    poll_set_.push_back({host->socket, POLLIN, 0});
    host->maximumPacketSize = settings_.enet_max_packet_bytes;
    host->maximumWaitingData = settings_.enet_max_waiting_bytes;
    host->duplicatePeers = std::min<size_t>(settings_.max_peers_per_address, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    host->intercept = &EnetRelayServer::intercept;
    tune_socket(*host);
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);
    shared.port = bound.port;  // a port chosen by the system for the first host is every host's
  }
  port_ = shared.port;
  stats_.sockets.set(hosts_.size());
  return true;
}

ENetHost* EnetRelayServer::open_shared_host(const ENetAddress& address, size_t peers) {
  // Created unbound, then bound here with the port shared by every host of this relay.
  ENetHost* host = enet_host_create(nullptr, peers, room::kChannelCount, 0, 0);
  if (!host) return nullptr;
  const int on = 1;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(address.port);
  sin.sin_addr.s_addr = address.host;  // ENet keeps it in network order
  if (setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
      bind(host->socket, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
    enet_host_destroy(host);
    return nullptr;
  }
  host->address = address;
  return host;
}

void EnetRelayServer::tune_socket(ENetHost& host) {
  // Bursts of thousands of datagrams must not overflow the kernel's default buffers.
  const int bytes = static_cast<int>(settings_.socket_buffer_bytes);
  setsockopt(host.socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  setsockopt(host.socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

size_t EnetRelayServer::host_index(const ENetHost& host) const {
  for (size_t i = 0; i < hosts_.size(); ++i)
    if (hosts_[i] == &host) return i;
  return 0;
}

size_t EnetRelayServer::slot_index(const ENetPeer& peer) const {
  return (host_index(*peer.host) << kPeerBits) | static_cast<size_t>(&peer - peer.host->peers);
}

EnetRelayServer::Slot* EnetRelayServer::slot_of(PeerId id) {
  if (id == 0) return nullptr;
  const size_t index = id & ((1u << kIndexBits) - 1);
  if (index >= slots_.size() || slots_[index].id != id) return nullptr;
  return &slots_[index];
}

void EnetRelayServer::flush_hosts() {
  for (ENetHost* host : hosts_) enet_host_flush(host);
}

void EnetRelayServer::run(const std::function<bool()>& should_stop) {
  uint64_t next_check = 0;
  for (;;) {
    run_once(kHousekeepingMs);
    const uint64_t now = steady_ms();
    if (now >= next_check) {
      if (should_stop()) break;
      next_check = now + kHousekeepingMs;
    }
  }
  shutdown();
}

uint32_t EnetRelayServer::next_wait_ms(uint64_t now_ms, uint32_t max_wait_ms) const {
  uint64_t until = now_ms + max_wait_ms;
  until = std::min(until, next_housekeeping_ms_);
  if (!flush_queue_.empty()) until = std::min(until, flush_queue_.front().due_ms);
  if (ws_ && ws_->busy()) return 0;
  if (ws_) until = std::min(until, ws_->next_flush_ms(pacer_.wait_ms()));
  return until > now_ms ? static_cast<uint32_t>(until - now_ms) : 0;
}

void EnetRelayServer::run_once(uint32_t max_wait_ms) {
  if (hosts_.empty()) return;
  const uint64_t turn_start_us = steady_us();
  stats_.loop_turns.add();
  uint64_t now = turn_start_us / 1000;
  now_ms_ = now;
  flush_due(now);
  // The relay waits itself rather than inside the transport, which would take a zero-length datagram
  // for an empty socket and end its pass on each one.
  const uint64_t wait_start_us = steady_us();
  wait_for_traffic(next_wait_ms(now, max_wait_ms));
  const uint64_t waited_us = steady_us() - wait_start_us;
  for (ENetHost* host : hosts_) serve_all(*host, 0);
  now = steady_ms();
  now_ms_ = now;
  if (ws_) {
    ws_->serve(now);
    run_kicks();
  }
  if (pacer_.wait_ms() == 0) {
    // Not bundling: what this turn queued leaves now, not after the next wait for traffic.
    flush_due(UINT64_MAX);
    flush_hosts();
  }
  if (now >= next_housekeeping_ms_) housekeeping(now);
  if (region_) {
    region_->tick(core_, now, load_pct_);
    run_kicks();
  }
  // WebSocket clients get what this turn queued for them now: TCP does its own coalescing.
  if (ws_) ws_->flush(now, pacer_.wait_ms());
  // The turn's work, without its wait for traffic or its pacing.
  loop_turn_seconds_.observe(double(steady_us() - turn_start_us - waited_us) / 1e6);
  // Pacing only pays while bundling (under load); an idle relay answers at once.
  if (pacer_.wait_ms() > 0) pace(turn_start_us);
}

void EnetRelayServer::pace(uint64_t turn_start_us) {
  // Every service call walks all peers twice, whatever it finds; under load, letting datagrams gather
  // for a moment turns thousands of tiny turns into a few large ones.
  const uint64_t spent = steady_us() - turn_start_us;
  if (spent < settings_.service_interval_us)
    std::this_thread::sleep_for(std::chrono::microseconds(settings_.service_interval_us - spent));
}

void EnetRelayServer::serve_all(ENetHost& host, uint32_t wait_ms) {
  // A service call stops reading at the first connection event, and after 256 datagrams anyway; only
  // then is another call worth its cost (each walks every peer twice). Whatever arrives meanwhile
  // waits for the next turn.
  Served served = serve(host, wait_ms);
  for (int round = 1; round < kMaxServiceRounds; ++round) {
    const bool more = served.stopped_early ? datagram_waiting(host) : served.datagrams >= kEnetDatagramsPerService;
    if (!more) break;
    served = serve(host, 0);
  }
}

void EnetRelayServer::wait_for_traffic(uint32_t wait_ms) {
  const uint64_t until = steady_ms() + wait_ms;
  // The WebSocket listener's sockets are waited on in the same call, after the hosts' own.
  std::vector<pollfd>& set = ws_ ? ws_poll_set_ : poll_set_;
  if (ws_) {
    ws_poll_set_ = poll_set_;
    ws_->add_poll_fds(ws_poll_set_);
  }
  for (;;) {
    const uint64_t now = steady_ms();
    const int left = until > now ? static_cast<int>(until - now) : 0;
    if (poll(set.data(), set.size(), left) <= 0) return;
    bool real = false;
    for (size_t i = 0; i < poll_set_.size(); ++i) {
      if (set[i].revents & ~POLLIN) return;  // an error on a socket: let the transport see it
      if (set[i].revents & POLLIN) real = drain_empty(*hosts_[i]) || real;
    }
    for (size_t i = poll_set_.size(); i < set.size(); ++i) real = real || set[i].revents != 0;
    if (real || left == 0) return;
  }
}

bool EnetRelayServer::drain_empty(const ENetHost& host) {
  // The transport reads a zero-length datagram as "nothing more to read" and ends its pass there:
  // each one would cost a whole service call. They are taken off the socket before it looks.
  uint8_t byte;
  for (int i = 0; i < 65536; ++i) {
    const ssize_t n = recv(host.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n != 0) return n > 0;
    recv(host.socket, &byte, 1, MSG_DONTWAIT);
    stats_.dropped_empty.add();
  }
  return true;
}

bool EnetRelayServer::datagram_waiting(const ENetHost& host) { return drain_empty(host); }

EnetRelayServer::Served EnetRelayServer::serve(ENetHost& host, uint32_t wait_ms) {
  stats_.service_calls.add();
  const uint32_t received_before = host.totalReceivedPackets;
  ServiceEvent wrapped;
  const int rc = service(host, wrapped, wait_ms);
  ENetEvent& event = wrapped.event;
  const uint64_t now = steady_ms();
  now_ms_ = now;
  Served served;
  served.datagrams = host.totalReceivedPackets - received_before;
  if (rc < 0) {
    // ENet reports an error for a single oversized datagram; the socket is fine, so serve on.
    served.stopped_early = true;
    stats_.service_errors.add();
    if (now - service_error_logged_ms_ >= 10000) {
      service_error_logged_ms_ = now;
      log_.warn("transport service reported an error (", stats_.service_errors.get(), " so far); serving on");
    }
  } else if (rc > 0) {
    served.stopped_early = event.type != ENET_EVENT_TYPE_RECEIVE;
    handle_event(event, now);
    while (enet_host_check_events(&host, &event) > 0) handle_event(event, now);
  }
  run_kicks();
  return served;
}

int EnetRelayServer::service(ENetHost& host, ServiceEvent& event, uint32_t wait_ms) {
  event.server = this;
  return enet_host_service(&host, &event.event, wait_ms);
}

int ENET_CALLBACK EnetRelayServer::intercept(ENetHost* host, ENetEvent* event) {
  // `event` is the first member of the ServiceEvent that service() passed in.
  static_assert(std::is_standard_layout_v<ServiceEvent>);
  return reinterpret_cast<ServiceEvent*>(event)->server->on_datagram(*host);
}

int EnetRelayServer::on_datagram(ENetHost& host) {
  // This datagram is in the transport's buffer already; the next one it reads must not be empty.
  drain_empty(host);
  const DatagramKind kind = classify_datagram(host, host.receivedData, host.receivedDataLength);
  switch (kind.type) {
    case DatagramKind::TokenRequest: answer_token_request(host, kind.nonce); return 1;
    case DatagramKind::Connect: return admit_connect(host, kind) ? 0 : 1;
    case DatagramKind::PeerTraffic: return 0;
    case DatagramKind::Oversize: {
      // ENet would drop it unacknowledged and the sender's reliable channel would wait for it forever.
      stats_.dropped_oversized.add();
      Slot& slot = slots_[(host_index(host) << kPeerBits) | kind.peer_index];
      if (slot.id != 0 && !slot.doomed) {
        slot.doomed = true;
        stats_.kicks_stalled.add();
        kick_later(slot.id, room::DisconnectCause::DisconnectByServerLogic, "sent a packet over the size limit");
      }
      return 1;
    }
    case DatagramKind::Garbage: stats_.dropped_garbage.add(); return 1;
  }
  return 1;
}

void EnetRelayServer::answer_token_request(ENetHost& host, uint32_t nonce) {
  stats_.token_requests.add();
  const ENetAddress& from = host.receivedAddress;
  // As long as the request and no longer: a spoofed request gains its sender nothing.
  const room::connect_token::Datagram reply =
      room::connect_token::make_reply(nonce, gate_.mint(from.host, from.port, now_ms_));
  ENetBuffer buffer;
  buffer.data = const_cast<uint8_t*>(reply.data());
  buffer.dataLength = reply.size();
  enet_socket_send(host.socket, &from, &buffer, 1);
}

bool EnetRelayServer::admit_connect(ENetHost& host, const DatagramKind& connect) {
  const ENetAddress from = host.receivedAddress;
  if (settings_.require_connect_token) {
    switch (gate_.check(from.host, from.port, connect.token, now_ms_)) {
      case TokenCheck::Invalid: stats_.tokens_invalid.add(); return false;
      case TokenCheck::Expired: stats_.tokens_expired.add(); return false;
      case TokenCheck::Valid: stats_.tokens_valid.add(); break;
    }
  }
  const bool allowed = gate_.admit(from.host, now_ms_);
  stats_.connect_sources.set(gate_.tracked_addresses());
  if (!allowed) {
    stats_.connects_refused.add();
    return false;
  }
  const AddressPeers held = peers_from(host, from.host, from.port, connect.connect_id);
  if (held.resent) return true;  // the transport answers a resent connect itself, in the same slot
  // With one host ENet itself holds an address to its share; across several hosts the relay does.
  if (hosts_.size() > 1 && held.all >= settings_.max_peers_per_address) {
    stats_.connects_over_address.add();
    return false;
  }
  if (held.half_open >= settings_.max_half_open_per_address) {
    stats_.connects_refused.add();
    return false;
  }
  if (held.network_all >= settings_.max_peers_per_network ||
      held.network_half_open >= settings_.max_half_open_per_network) {
    stats_.connects_over_network.add();
    return false;
  }
  if (!held.host_has_room && !(settings_.evict_when_full && evict_for(host, held.network_all))) {
    stats_.connects_full.add();
    return false;
  }
  stats_.connects_admitted.add();
  return true;
}

uint32_t EnetRelayServer::network_of(uint32_t address) const {
  const uint32_t bits = std::min<uint32_t>(settings_.network_prefix_bits, 32);
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
  return ntohl(address) & mask;
}

EnetRelayServer::AddressPeers EnetRelayServer::peers_from(const ENetHost& receiving, uint32_t address, uint16_t port,
                                                           uint32_t connect_id) const {
  AddressPeers n;
  const uint32_t network = network_of(address);
  for (const ENetHost* host : hosts_) {
    for (size_t i = 0; i < host->peerCount; ++i) {
      const ENetPeer& peer = host->peers[i];
      if (peer.state == ENET_PEER_STATE_DISCONNECTED) {
        n.host_has_room = n.host_has_room || host == &receiving;
        continue;
      }
      const bool half_open = peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT;
      if (network_of(peer.address.host) == network) {
        ++n.network_all;
        n.network_half_open += half_open;
      }
      if (peer.address.host != address) continue;
      ++n.all;
      n.half_open += half_open;
      n.resent = n.resent || (peer.address.port == port && peer.connectID == connect_id);
    }
  }
  return n;
}

bool EnetRelayServer::evict_for(ENetHost& host, size_t network_held) {
  // Crowding decides, not age: a flood from a few networks gives way to a player from any other,
  // while nobody in a room is ever touched. Within the most crowded network the peer that has done
  // least goes first (a handshake, then one that has not entered the lobby, then the youngest).
  std::unordered_map<uint32_t, uint32_t> networks;
  for (const ENetHost* h : hosts_)
    for (size_t i = 0; i < h->peerCount; ++i)
      if (h->peers[i].state != ENET_PEER_STATE_DISCONNECTED) ++networks[network_of(h->peers[i].address.host)];
  const size_t base = host_index(host) << kPeerBits;
  ENetPeer* victim = nullptr;
  std::tuple<uint32_t, int, uint64_t> worst{0, 0, 0};
  for (size_t i = 0; i < host.peerCount; ++i) {
    ENetPeer& peer = host.peers[i];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
    const Slot& slot = slots_[base + i];
    const bool known = slot.id != 0 && slot.peer == &peer;
    if (known && core_.room_of(slot.id)) continue;
    int stage = 0;  // entered the lobby
    if (peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) stage = 3;
    else if (!known) stage = 2;  // on its way out already
    else if (!core_.entered(slot.id)) stage = 1;
    const std::tuple<uint32_t, int, uint64_t> rank{networks[network_of(peer.address.host)], stage, slot.connected_ms};
    if (!victim || rank > worst) {
      victim = &peer;
      worst = rank;
    }
  }
  if (!victim || std::get<0>(worst) <= network_held) return false;
  evict(*victim);
  return true;
}

void EnetRelayServer::evict(ENetPeer& peer) {
  Slot& slot = slots_[slot_index(peer)];
  stats_.connects_evicted.add();
  if (slot.id != 0 && slot.peer == &peer) {
    const PeerId id = slot.id;
    slot.id = 0;
    slot.peer = nullptr;
    release_slot_buffers(slot);
    core_.on_disconnect(id);
  }
  peer.data = nullptr;
  if (peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
    enet_peer_reset(&peer);
  } else {
    // Frees the slot at once; the peer is told why with the disconnect itself.
    enet_peer_disconnect_now(&peer, static_cast<uint32_t>(room::DisconnectCause::DisconnectByServerLogic));
  }
}

void EnetRelayServer::drop_not_entered(uint64_t now_ms) {
  for (Slot& slot : slots_) {
    if (slot.id == 0 || slot.doomed || now_ms - slot.connected_ms < settings_.entry_timeout_ms) continue;
    if (core_.entered(slot.id)) continue;
    slot.doomed = true;
    stats_.kicks_not_entered.add();
    kick_later(slot.id, room::DisconnectCause::DisconnectByServerLogic, "did not enter the lobby in time");
  }
}

void EnetRelayServer::mark_behind(Slot& slot, const char* reason) {
  // Its bundles go now; what ENet holds for it goes when the kick resets the peer, and until then
  // counts as already gone, so that one overflow never takes more than one client with it.
  slot.behind = true;
  slot.doomed = true;
  release_slot_buffers(slot);
  behind_bytes_ += slot.in_transport;
  stats_.kicks_behind.add();
  kick_later(slot.id, room::DisconnectCause::SendQueueFull, reason);
}

void EnetRelayServer::kick_later(PeerId id, room::DisconnectCause cause, const char* reason) {
  pending_kicks_.push_back({id, cause, reason});
}

void EnetRelayServer::run_kicks() {
  // Outside any room operation: a kick makes the room logic send to the others, which may in turn
  // find another client behind.
  for (int round = 0; round < 64 && !pending_kicks_.empty(); ++round) {
    std::vector<PendingKick> kicks;
    kicks.swap(pending_kicks_);
    for (const PendingKick& k : kicks) {
      if (!known(k.id)) continue;
      core_.disconnect(k.id, k.cause, k.reason);
      if (known(k.id)) close(k.id, k.cause);  // not known to the room logic (yet)
    }
  }
  behind_bytes_ = 0;  // every marked client has been reset, and its packets freed
}

void EnetRelayServer::handle_event(const ENetEvent& event, uint64_t now_ms) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: on_connect(event.peer, now_ms); break;
    case ENET_EVENT_TYPE_RECEIVE: on_receive(event.peer, event.packet, now_ms); break;
    case ENET_EVENT_TYPE_DISCONNECT: on_disconnect(event.peer); break;
    case ENET_EVENT_TYPE_NONE: break;
  }
}

void EnetRelayServer::on_connect(ENetPeer* peer, uint64_t now_ms) {
  const size_t index = slot_index(*peer);
  Slot& slot = slots_[index];
  // The top bit is left to the WebSocket listener's ids.
  slot.generation = (slot.generation + 1) & ((1u << (31 - kIndexBits)) - 1);
  if (slot.generation == 0) slot.generation = 1;
  slot.id = (slot.generation << kIndexBits) | static_cast<PeerId>(index);
  slot.peer = peer;
  release_slot_buffers(slot);
  slot.queued = false;
  slot.behind = false;
  slot.doomed = false;
  slot.stalled_since_ms = 0;
  slot.connected_ms = now_ms;
  peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(slot.id));
  // A vanished client is dropped within the peer timeout, not ENet's default of up to 30 s.
  enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, settings_.peer_timeout_ms / 2, settings_.peer_timeout_ms);
  enet_peer_ping_interval(peer, settings_.ping_interval_ms);
  // Unreliable streams are latest-wins and rate-limited by the relay itself; ENet's round-trip
  // heuristic would otherwise drop them at random under load.
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
  const std::string address = address_text(peer->address);
  log_.info("peer ", slot.id, " connected from ", address);
  core_.on_connect(slot.id, now_ms, address);
}

void EnetRelayServer::on_receive(ENetPeer* peer, ENetPacket* packet, uint64_t now_ms) {
  const auto id = static_cast<PeerId>(reinterpret_cast<uintptr_t>(peer->data));
  if (slot_of(id)) core_.on_packet(id, ByteView(packet->data, packet->dataLength), now_ms);
  enet_packet_destroy(packet);
}

void EnetRelayServer::on_disconnect(ENetPeer* peer) {
  const auto id = static_cast<PeerId>(reinterpret_cast<uintptr_t>(peer->data));
  peer->data = nullptr;
  Slot* slot = slot_of(id);
  if (!slot) return;  // closed by the relay earlier, or never fully connected
  slot->id = 0;
  slot->peer = nullptr;
  release_slot_buffers(*slot);
  core_.on_disconnect(id);
}

void EnetRelayServer::shed_unreliable(Slot& slot) {
  if (slot.unreliable.empty()) return;
  room::FrameReader frames(slot.unreliable);
  uint64_t shed = 0;
  for (room::Frame frame; !frames.done() && frames.next(frame) == room::DecodeError::None;) ++shed;
  stats_.dropped_shed.add(shed);
  queued_total_ -= std::min<uint64_t>(slot.unreliable.size(), queued_total_);
  slot.unreliable.clear();
}

void EnetRelayServer::release_slot_buffers(Slot& slot) {
  const uint64_t held = slot.reliable.size() + slot.unreliable.size();
  queued_total_ -= std::min(held, queued_total_);
  // Swapped, not cleared: a gone client's buffers go back to the allocator.
  std::vector<uint8_t>().swap(slot.reliable);
  std::vector<uint8_t>().swap(slot.unreliable);
}

uint64_t EnetRelayServer::send_allowance(PeerId id) const {
  if (WsRelayServer::owns(id)) return ws_ ? ws_->send_allowance(id) : 0;
  const Slot* slot = const_cast<EnetRelayServer*>(this)->slot_of(id);
  if (!slot || slot->behind) return 0;
  const uint64_t pending = slot->reliable.size() + slot->unreliable.size() + slot->in_transport;
  const uint64_t own = pending < settings_.max_peer_queue_bytes ? settings_.max_peer_queue_bytes - pending : 0;
  const uint64_t all = queued_total_ < settings_.max_queued_bytes_total ? settings_.max_queued_bytes_total - queued_total_ : 0;
  return std::min(own, all);
}

void EnetRelayServer::send(PeerId id, ByteView frame, Delivery delivery) {
  if (WsRelayServer::owns(id)) {
    if (ws_) ws_->send(id, frame, delivery);
    return;
  }
  Slot* slot = slot_of(id);
  if (!slot) return;
  const bool reliable = delivery == Delivery::Reliable;
  if (slot->behind) {
    stats_.dropped_budget.add();
    return;
  }
  const auto pending = [&] { return slot->reliable.size() + slot->unreliable.size() + slot->in_transport; };
  // Under pressure the stream updates waiting for this client go first (they are older than this
  // frame and the next update replaces them); only then is anything refused.
  if (pending() + frame.size() > settings_.max_peer_queue_bytes) shed_unreliable(*slot);
  if (pending() + frame.size() > settings_.max_peer_queue_bytes) {
    stats_.dropped_budget.add();
    if (!reliable) return;  // a lost stream update is replaced by the next one
    // A reliable frame cannot be dropped without breaking the client's view of the room.
    mark_behind(*slot, "fell behind: its outgoing queue passed the relay's bound");
    return;
  }
  const auto all_full = [&] {
    return queued_total_ - std::min(behind_bytes_, queued_total_) + frame.size() > settings_.max_queued_bytes_total;
  };
  if (all_full()) {
    // Stream updates never cost anyone a connection: a new one waits only where old ones are shed.
    shed_unreliable(*slot);
    for (auto it = flush_queue_.begin(); all_full() && it != flush_queue_.end(); ++it)
      if (Slot* other = slot_of(it->id)) shed_unreliable(*other);
  }
  if (all_full() && !reliable) {
    stats_.dropped_budget.add();
    return;
  }
  if (all_full()) {
    // All queues together are full of reliable traffic: the client furthest behind goes (its bytes
    // are freed at the next safe point); this frame is queued unless it was for that client.
    const PeerId worst = mark_worst("fell behind: the relay's queues are full");
    if (worst == id || !reliable) {
      stats_.dropped_budget.add();
      return;
    }
  }
  queued_total_ += frame.size();
  trim_peak_bytes_ = std::max(trim_peak_bytes_, queued_total_);
  if (queued_total_ > stats_.queued_bytes_peak.get()) stats_.queued_bytes_peak.set(queued_total_);
  std::vector<uint8_t>& buffer = reliable ? slot->reliable : slot->unreliable;
  const size_t limit = reliable ? kReliableBundleBytes : kUnreliableBundleBytes;
  if (!buffer.empty() && buffer.size() + frame.size() > limit) emit(*slot, buffer, delivery);
  buffer.insert(buffer.end(), frame.begin(), frame.end());
  if (buffer.size() >= limit) {
    emit(*slot, buffer, delivery);
    return;
  }
  if (!slot->queued) {
    slot->queued = true;
    flush_queue_.push_back({id, now_ms_ + pacer_.wait_ms()});
  }
}

PeerId EnetRelayServer::mark_worst(const char* reason) {
  Slot* worst = nullptr;
  for (Slot& s : slots_)
    if (s.id != 0 && !s.behind && (!worst || s.reliable.size() + s.in_transport > worst->reliable.size() + worst->in_transport))
      worst = &s;
  uint64_t ws_bytes = 0;
  const PeerId ws_worst = ws_ ? ws_->furthest_behind(ws_bytes) : 0;
  if (ws_worst != 0 && (!worst || ws_bytes > worst->reliable.size() + worst->in_transport)) {
    ws_->mark_behind(ws_worst, reason);
    return ws_worst;
  }
  if (!worst) return 0;
  mark_behind(*worst, reason);
  return worst->id;
}

void EnetRelayServer::emit(Slot& slot, std::vector<uint8_t>& buffer, Delivery delivery) {
  if (buffer.empty()) return;
  const bool reliable = delivery == Delivery::Reliable;
  ENetPacket* packet = enet_packet_create(buffer.data(), buffer.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  const size_t bytes = buffer.size();
  buffer.clear();
  if (!packet) {
    queued_total_ -= std::min<uint64_t>(bytes, queued_total_);
    return;
  }
  // From here ENet holds the bytes; they count against the peer until ENet frees the packet.
  packet->userData = &slot;
  packet->freeCallback = &EnetRelayServer::packet_freed;
  slot.in_transport += bytes;
  if (enet_peer_send(slot.peer, room::channel_of(delivery), packet) != 0) {
    enet_packet_destroy(packet);
    return;
  }
  stats_.packets_out.add();
}

void ENET_CALLBACK EnetRelayServer::packet_freed(ENetPacket* packet) {
  auto* slot = static_cast<Slot*>(packet->userData);
  const uint64_t bytes = packet->dataLength;
  slot->in_transport -= std::min(bytes, slot->in_transport);
  *slot->queued_total -= std::min(bytes, *slot->queued_total);
}

void EnetRelayServer::flush_slot(Slot& slot) {
  slot.queued = false;
  // Reliable first: a state update must not overtake the instantiation it refers to.
  emit(slot, slot.reliable, Delivery::Reliable);
  emit(slot, slot.unreliable, Delivery::Unreliable);
}

void EnetRelayServer::flush_due(uint64_t now_ms) {
  while (!flush_queue_.empty() && flush_queue_.front().due_ms <= now_ms) {
    const PeerId id = flush_queue_.front().id;
    flush_queue_.pop_front();
    if (Slot* slot = slot_of(id)) flush_slot(*slot);
  }
}

void EnetRelayServer::close(PeerId id, room::DisconnectCause cause) {
  if (WsRelayServer::owns(id)) {
    if (ws_) ws_->close(id, cause);
    return;
  }
  Slot* slot = slot_of(id);
  if (!slot) return;
  if (slot->behind) {
    // Nothing more is sent to a client that is behind: what waits for it is dropped now, and the
    // cause travels with the disconnect itself.
    release_slot_buffers(*slot);
    enet_peer_disconnect(slot->peer, static_cast<uint32_t>(cause));
  } else {
    flush_slot(*slot);
    // "Later": the kick notice queued above leaves before the disconnect itself.
    enet_peer_disconnect_later(slot->peer, static_cast<uint32_t>(cause));
  }
  slot->peer->data = nullptr;
  slot->id = 0;
  slot->peer = nullptr;
}

void EnetRelayServer::housekeeping(uint64_t now_ms) {
  next_housekeeping_ms_ = now_ms + kHousekeepingMs;
  reset_half_open(now_ms);
  drop_not_entered(now_ms);
  if (ws_) ws_->housekeeping(now_ms);
  check_stalls(now_ms);
  core_.tick(now_ms);
  run_kicks();
  adapt_flush_wait(now_ms);
  stats_.queued_bytes.set(queued_total_);
  trim_memory(now_ms);
}

void EnetRelayServer::check_stalls(uint64_t now_ms) {
  // A reliable command waiting on a gap that never fills (ENet dropped the missing one, over its
  // size or waiting-data limit) holds up everything behind it on that channel for good.
  for (Slot& slot : slots_) {
    if (slot.id == 0 || slot.behind || slot.doomed || slot.peer->state != ENET_PEER_STATE_CONNECTED) continue;
    bool waiting = false;
    for (size_t c = 0; c < slot.peer->channelCount; ++c)
      waiting = waiting || !enet_list_empty(&slot.peer->channels[c].incomingReliableCommands);
    if (!waiting) {
      slot.stalled_since_ms = 0;
    } else if (slot.stalled_since_ms == 0) {
      slot.stalled_since_ms = now_ms;
    } else if (now_ms - slot.stalled_since_ms >= settings_.stall_timeout_ms) {
      slot.stalled_since_ms = 0;
      slot.doomed = true;
      stats_.kicks_stalled.add();
      kick_later(slot.id, room::DisconnectCause::DisconnectByServerLogic, "its reliable stream stalled");
    }
  }
}

void EnetRelayServer::trim_memory(uint64_t now_ms) {
  // glibc keeps freed memory for reuse; after a flood's queues and rooms are gone, give it back.
  const uint64_t held = queued_total_ + stats_.cached_bytes.get();
  trim_peak_bytes_ = std::max(trim_peak_bytes_, held);
  if (trim_peak_bytes_ - held < kTrimBytes || now_ms - trimmed_ms_ < kTrimIntervalMs) return;
  malloc_trim(0);
  trim_peak_bytes_ = held;
  trimmed_ms_ = now_ms;
}

void EnetRelayServer::adapt_flush_wait(uint64_t now_ms) {
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  const uint64_t cpu_ns = uint64_t(cpu.tv_sec) * 1'000'000'000 + uint64_t(cpu.tv_nsec);
  if (pacer_wall_ms_ != 0 && now_ms > pacer_wall_ms_) {
    const double busy = double(cpu_ns - pacer_cpu_ns_) / (double(now_ms - pacer_wall_ms_) * 1e6);
    pacer_.observe(busy);
    load_pct_ = static_cast<uint32_t>(std::min(100.0, busy * 100));
  }
  pacer_cpu_ns_ = cpu_ns;
  pacer_wall_ms_ = now_ms;
  stats_.flush_wait_ms.set(pacer_.wait_ms());
}

void EnetRelayServer::reset_half_open(uint64_t now_ms) {
  // A handshake that is never completed (spoofed or flooding connects) would otherwise hold its slot,
  // and count against its address, for as long as ENet keeps resending the reply.
  for (size_t h = 0; h < hosts_.size(); ++h) {
    for (size_t i = 0; i < hosts_[h]->peerCount; ++i)
      reset_if_stale(hosts_[h]->peers[i], slots_[(h << kPeerBits) | i], now_ms);
  }
}


void EnetRelayServer::reset_if_stale(ENetPeer& peer, Slot& slot, uint64_t now_ms) {
  if (peer.state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) return;
  if (slot.half_open_connect_id != peer.connectID || slot.half_open_since_ms == 0) {
    slot.half_open_connect_id = peer.connectID;
    slot.half_open_since_ms = now_ms;
  } else if (now_ms - slot.half_open_since_ms >= settings_.half_open_timeout_ms) {
    enet_peer_reset(&peer);
    slot.half_open_since_ms = 0;
    stats_.half_open_reset.add();
  }
}

void EnetRelayServer::shutdown() {
  if (hosts_.empty()) return;
  if (ws_) ws_->shutdown();
  size_t open = 0;
  for (Slot& slot : slots_) {
    if (slot.id == 0) continue;
    const PeerId id = slot.id;
    FrameSender sender(*this, stats_);
    sender.send(id, room::Kick{static_cast<uint8_t>(room::DisconnectCause::DisconnectByServerLogic),
                               "relay shutting down"});
    close(id, room::DisconnectCause::DisconnectByServerLogic);
    ++open;
  }
  const uint64_t deadline = steady_ms() + kShutdownWaitMs;
  ServiceEvent wrapped;
  ENetEvent& event = wrapped.event;
  while (open > 0 && steady_ms() < deadline) {
    if (hosts_.size() > 1) wait_for_traffic(20);
    for (ENetHost* host : hosts_) {
      const int rc = service(*host, wrapped, hosts_.size() == 1 ? 20 : 0);
      if (rc > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT) --open;
      if (rc > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }
  flush_hosts();
  for (ENetHost* host : hosts_) enet_host_destroy(host);
  hosts_.clear();
  poll_set_.clear();
  log_.status("stopped (", stats_.messages_in.get(), " messages in, ", stats_.messages_out.get(), " out, ",
            stats_.kicks.get(), " kicks)");
}

}  // namespace rf::relay
