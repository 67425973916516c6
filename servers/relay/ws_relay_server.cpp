#include "ws_relay_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <optional>

#include "token_bucket.h"
#include "ws_close_code.h"
#include "platform/roomlogic/steady_ms.h"

namespace rf::relay {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A reliable bundle leaves as its own message once this big (the ENet side's reliable bundle).
constexpr size_t kReliableBundleBytes = 16384;
// Stream updates waiting behind a backed-up socket: past this the older ones are shed, newest kept.
constexpr size_t kUnreliableBacklogBytes = 16384;
constexpr uint32_t kMaxRequestHeaderBytes = 8192;
// Handlers one serve() runs before the loop turns again (flushing and the ENet side must not starve).
constexpr int kMaxHandlersPerServe = 4096;
constexpr uint32_t kShutdownWaitMs = 1000;
constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kGenerationMask = (WsRelayServer::kIdBit >> kSlotBits) - 1;

using room::steady_ms;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

}  // namespace

struct WsRelayServer::Connection : std::enable_shared_from_this<Connection> {
  enum class Stage { Handshake, Open, Closing, Gone };

  Connection(tcp::socket socket, double control_rate, double control_burst)
      : ws(std::move(socket)), controls(control_rate, control_burst) {}

  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;  // the upgrade request, then each message
  std::optional<http::request_parser<http::empty_body>> parser;
  std::shared_ptr<http::response<http::string_body>> refusal;
  int fd = -1;
  uint32_t address = 0;  // IPv4, host order
  std::string address_text;
  Stage stage = Stage::Handshake;
  PeerId id = 0;
  uint32_t slot = 0;
  // Waiting to go: whole messages, then the bundles still being filled, then the one being written.
  std::deque<std::vector<uint8_t>> outbox;
  uint64_t outbox_bytes = 0;
  std::vector<uint8_t> reliable, unreliable, writing;
  bool reading = false;        // a read (the request or a message) is pending
  bool writing_now = false;    // a write (a message, the refusal or the close) is pending
  bool close_started = false;
  bool via_proxy = false;      // from a trusted proxy: `address` is the client it names, once read
  bool counted = false;        // in the per-address tables
  bool behind = false;         // past its bound: nothing more is queued, the kick follows
  bool doomed = false;         // a kick is pending
  bool dirty = false;          // in the list of connections to write to
  room::DisconnectCause close_cause = room::DisconnectCause::DisconnectByServerLogic;
  uint64_t accepted_ms = 0, connected_ms = 0, close_deadline_ms = 0;
  TokenBucket controls;  // pings, pongs and closes count like messages
};

WsRelayServer::WsRelayServer(const ServerSettings& settings, RelayCore& core, RelayStats& stats, RelayLog& log,
                             ConnectGate& gate, uint64_t& queued_total, KickLater kick_later, MarkWorst mark_worst)
    : settings_(settings),
      core_(core),
      stats_(stats),
      log_(log),
      gate_(gate),
      queued_total_(queued_total),
      kick_later_(std::move(kick_later)),
      mark_worst_(std::move(mark_worst)),
      acceptor_(io_) {}

WsRelayServer::~WsRelayServer() {
  for (auto& [fd, c] : connections_) {
    // Gone first: the handlers the closes complete return at once, never calling the room logic.
    c->stage = Connection::Stage::Gone;
    beast::error_code ec;
    beast::get_lowest_layer(c->ws).socket().close(ec);
  }
  connections_.clear();
  slots_.clear();
  dirty_.clear();
  beast::error_code ec;
  acceptor_.close(ec);
  // Runs the cancelled handlers, so that nothing outlives the io_context holding a connection.
  io_.restart();
  io_.poll();
}

bool WsRelayServer::start(std::string& error) {
  const std::string& bind = settings_.ws_bind.empty() ? settings_.bind : settings_.ws_bind;
  beast::error_code ec;
  const auto address = asio::ip::make_address_v4(bind, ec);
  if (ec) {
    error = "bad --ws-bind address '" + bind + "' (an IPv4 address is expected)";
    return false;
  }
  const tcp::endpoint endpoint(address, settings_.ws_port);
  const int bytes = static_cast<int>(settings_.ws_socket_buffer_bytes);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  // Accepted sockets inherit these: a client that stops reading holds this much in the kernel, no more.
  if (!ec) acceptor_.set_option(asio::socket_base::send_buffer_size(bytes), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::receive_buffer_size(bytes), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(static_cast<int>(settings_.ws_backlog), ec);
  if (ec) {
    error = "cannot listen for WebSocket clients on " + bind + ":" + std::to_string(settings_.ws_port) + " (" +
            ec.message() + ")";
    return false;
  }
  acceptor_.non_blocking(true, ec);
  port_ = acceptor_.local_endpoint(ec).port();
  acceptor_fd_ = acceptor_.native_handle();
  accepting_ = true;
  accept_next();
  log_.status("WebSocket clients on ", bind, ":", port_, " (", settings_.ws_max_connections, " connections, ",
              settings_.ws_origins.empty() ? std::string("no browser origins") :
                                             std::to_string(settings_.ws_origins.size()) + " browser origins",
              ")");
  return true;
}

void WsRelayServer::accept_next() {
  if (!accepting_) return;
  acceptor_.async_accept(io_, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) on_accept(std::move(socket));
    accept_next();
  });
}

bool WsRelayServer::trusted_proxy(uint32_t address) const {
  for (const std::string& proxy : settings_.ws_trusted_proxies) {
    beast::error_code ec;
    const auto a = asio::ip::make_address_v4(proxy, ec);
    if (!ec && a.to_uint() == address) return true;
  }
  return false;
}

std::optional<uint32_t> WsRelayServer::forwarded_client(std::string_view forwarded_for) const {
  // Each proxy appends the address it heard from: the rightmost hop no trusted proxy added is the client.
  while (!forwarded_for.empty()) {
    const size_t comma = forwarded_for.rfind(',');
    std::string_view hop = comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1);
    forwarded_for = comma == std::string_view::npos ? std::string_view() : forwarded_for.substr(0, comma);
    while (!hop.empty() && (hop.front() == ' ' || hop.front() == '\t')) hop.remove_prefix(1);
    while (!hop.empty() && (hop.back() == ' ' || hop.back() == '\t')) hop.remove_suffix(1);
    beast::error_code ec;
    const auto a = asio::ip::make_address_v4(std::string(hop), ec);
    if (ec) return std::nullopt;  // not an IPv4 address: nothing further left can be trusted
    if (!trusted_proxy(a.to_uint())) return a.to_uint();
  }
  return std::nullopt;
}

bool WsRelayServer::admit_address(uint32_t address) {
  // The connect gate's rate is per address across both transports.
  const bool allowed = gate_.admit(htonl(address), now_ms_);
  stats_.connect_sources.set(gate_.tracked_addresses());
  if (!allowed) {
    stats_.ws_refused_rate.add();
    return false;
  }
  const auto held = per_address_.find(address);
  const auto shaking = handshakes_per_address_.find(address);
  if ((held != per_address_.end() && held->second >= settings_.max_peers_per_address) ||
      (shaking != handshakes_per_address_.end() && shaking->second >= settings_.max_half_open_per_address)) {
    stats_.ws_refused_address.add();
    return false;
  }
  return true;
}

bool WsRelayServer::admit(const tcp::endpoint& from) {
  if (!from.address().is_v4()) return false;
  const uint32_t address = from.address().to_v4().to_uint();
  if (connections_.size() >= settings_.ws_max_connections) {
    stats_.ws_refused_full.add();
    return false;
  }
  // A proxy's connections are its clients'; they are counted once the request names the client.
  if (trusted_proxy(address)) return true;
  return admit_address(address);
}

void WsRelayServer::on_accept(tcp::socket socket) {
  beast::error_code ec;
  const tcp::endpoint from = socket.remote_endpoint(ec);
  if (ec || !admit(from)) {
    socket.close(ec);
    return;
  }
  socket.set_option(tcp::no_delay(true), ec);
  const double rate = settings_.limits.max_messages_per_second, burst = settings_.limits.message_burst;
  auto c = std::make_shared<Connection>(std::move(socket), rate, burst);
  c->fd = beast::get_lowest_layer(c->ws).socket().native_handle();
  c->address = from.address().to_v4().to_uint();
  c->address_text = from.address().to_string() + ":" + std::to_string(from.port());
  c->accepted_ms = now_ms_;
  c->via_proxy = trusted_proxy(c->address);
  connections_[c->fd] = c;
  if (!c->via_proxy) count_address(*c);
  stats_.ws_handshakes.set(connections_.size() - open_);
  c->parser.emplace();
  c->parser->header_limit(kMaxRequestHeaderBytes);
  c->parser->body_limit(0);
  beast::get_lowest_layer(c->ws).expires_after(std::chrono::milliseconds(settings_.ws_handshake_timeout_ms));
  c->reading = true;
  http::async_read(c->ws.next_layer(), c->buffer, *c->parser, [this, c](beast::error_code ec, size_t) {
    c->reading = false;
    if (c->stage != Connection::Stage::Handshake) return;
    if (ec) {
      if (ec == beast::error::timeout) stats_.ws_handshake_timeouts.add();
      else stats_.ws_bad_requests.add();
      return gone(*c);
    }
    on_request(c);
  });
}

bool WsRelayServer::origin_allowed(std::string_view origin) const {
  const std::string wanted = lower(origin);
  for (const std::string& allowed : settings_.ws_origins)
    if (allowed == "*" || lower(allowed) == wanted) return true;
  return false;
}

void WsRelayServer::on_request(const std::shared_ptr<Connection>& c) {
  const auto& request = c->parser->get();
  if (!websocket::is_upgrade(request)) {
    stats_.ws_bad_requests.add();
    return refuse(c, 400, "a WebSocket upgrade is expected\n");
  }
  if (c->via_proxy) {
    const auto header = request.find("X-Forwarded-For");
    const std::optional<uint32_t> client =
        header == request.end() ? std::nullopt
                                : forwarded_client(std::string_view(header->value().data(), header->value().size()));
    if (!client) {
      stats_.ws_bad_requests.add();
      return refuse(c, 400, "a trusted proxy must name the client (X-Forwarded-For)\n");
    }
    if (!admit_address(*client)) return refuse(c, 503, "too many connections from this address\n");
    c->address = *client;
    c->address_text = asio::ip::address_v4(*client).to_string() + ":" + c->address_text.substr(c->address_text.rfind(':') + 1);
    count_address(*c);
  }
  // A browser always names the page that opened the socket; other clients send no Origin.
  const auto origin = request.find(http::field::origin);
  if (origin != request.end() && !origin_allowed(std::string_view(origin->value().data(), origin->value().size()))) {
    stats_.ws_refused_origin.add();
    return refuse(c, 403, "origin not allowed\n");
  }
  beast::get_lowest_layer(c->ws).expires_never();
  websocket::stream_base::timeout timeout;
  timeout.handshake_timeout = std::chrono::milliseconds(settings_.ws_handshake_timeout_ms);
  timeout.idle_timeout = std::chrono::milliseconds(settings_.ws_idle_timeout_ms);
  timeout.keep_alive_pings = true;
  c->ws.set_option(timeout);
  c->ws.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(http::field::server, "ringfire-relay"); }));
  c->ws.read_message_max(settings_.ws_max_message_bytes);
  c->ws.auto_fragment(false);
  c->ws.binary(true);
  std::weak_ptr<Connection> weak = c;
  c->ws.control_callback([this, weak](websocket::frame_type, beast::string_view) {
    auto held = weak.lock();
    if (!held || held->controls.take(1, now_ms_)) return;
    // A ping flood: the socket is shut, so the read under way fails and the connection goes.
    if (!held->doomed) stats_.ws_closed_control_flood.add();
    held->doomed = true;
    beast::error_code ignored;
    beast::get_lowest_layer(held->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
  });
  c->writing_now = true;
  c->ws.async_accept(request, [this, c](beast::error_code ec) {
    c->writing_now = false;
    c->parser.reset();
    if (c->stage != Connection::Stage::Handshake) return;
    if (ec) {
      if (ec == beast::error::timeout) stats_.ws_handshake_timeouts.add();
      else stats_.ws_bad_requests.add();
      return gone(*c);
    }
    on_upgraded(c);
  });
}

void WsRelayServer::refuse(const std::shared_ptr<Connection>& c, unsigned status, const char* why) {
  c->refusal = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), 11);
  c->refusal->set(http::field::server, "ringfire-relay");
  c->refusal->set(http::field::content_type, "text/plain");
  c->refusal->keep_alive(false);
  c->refusal->body() = why;
  c->refusal->prepare_payload();
  c->writing_now = true;
  // Still under the handshake deadline: a client that does not read the answer is closed anyway.
  http::async_write(c->ws.next_layer(), *c->refusal, [this, c](beast::error_code, size_t) {
    c->writing_now = false;
    gone(*c);
  });
}

PeerId WsRelayServer::assign_id(const std::shared_ptr<Connection>& c) {
  uint32_t slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  slots_[slot] = c;
  generation_ = (generation_ + 1) & kGenerationMask;
  if (generation_ == 0) generation_ = 1;
  c->slot = slot;
  c->id = kIdBit | (generation_ << kSlotBits) | slot;
  return c->id;
}

void WsRelayServer::count_address(Connection& c) {
  c.counted = true;
  ++per_address_[c.address];
  ++handshakes_per_address_[c.address];
}

void WsRelayServer::on_upgraded(const std::shared_ptr<Connection>& c) {
  if (auto it = handshakes_per_address_.find(c->address); c->counted && it != handshakes_per_address_.end() && --it->second == 0)
    handshakes_per_address_.erase(it);
  c->stage = Connection::Stage::Open;
  c->connected_ms = now_ms_;
  ++open_;
  stats_.ws_accepted.add();
  stats_.ws_connections.set(open_);
  stats_.ws_handshakes.set(connections_.size() - open_);
  const PeerId id = assign_id(c);
  log_.info("peer ", id, " connected over WebSocket from ", c->address_text);
  core_.on_connect(id, now_ms_, c->address_text);
  read_next(c);
}

void WsRelayServer::read_next(const std::shared_ptr<Connection>& c) {
  if (c->stage != Connection::Stage::Open && c->stage != Connection::Stage::Closing) return;
  if (c->reading) return;
  c->reading = true;
  c->ws.async_read(c->buffer, [this, c](beast::error_code ec, size_t bytes) {
    c->reading = false;
    if (ec) return on_read_error(c, ec);
    on_message(c, bytes);
  });
}

void WsRelayServer::on_message(const std::shared_ptr<Connection>& c, size_t) {
  now_ms_ = steady_ms();
  if (c->stage == Connection::Stage::Open && c->id != 0) {
    if (!c->ws.got_binary()) {
      stats_.ws_closed_text.add();
      c->buffer.consume(c->buffer.size());
      // Through the room logic, so that the room hears of the leave and the client gets the reason.
      core_.disconnect(c->id, room::DisconnectCause::DisconnectByServerLogic, "sent a text message");
      if (c->id != 0 && find(c->id)) close(c->id, room::DisconnectCause::DisconnectByServerLogic);
    } else {
      const auto data = c->buffer.data();
      if (region_) region_->set_websocket_requester(true);
      core_.on_packet(c->id, ByteView(static_cast<const uint8_t*>(data.data()), data.size()), now_ms_);
      if (region_) region_->set_websocket_requester(false);
    }
  }
  c->buffer.consume(c->buffer.size());
  // A large message leaves no large buffer behind it.
  if (c->buffer.capacity() > 2 * kReliableBundleBytes) c->buffer.shrink_to_fit();
  read_next(c);
}

void WsRelayServer::on_read_error(const std::shared_ptr<Connection>& c, const beast::error_code& ec) {
  if (c->stage == Connection::Stage::Gone) return;
  now_ms_ = steady_ms();
  if (ec == websocket::error::message_too_big) {
    // The WebSocket layer refuses it before reading it (close code 1009).
    stats_.dropped_oversized.add();
    stats_.kicks_stalled.add();
    stats_.ws_closed_oversized.add();
    if (c->stage == Connection::Stage::Open)
      core_.disconnect(c->id, room::DisconnectCause::DisconnectByServerLogic, "sent a packet over the size limit");
  } else if (ec == beast::error::timeout) {
    stats_.ws_closed_idle.add();
  } else if (ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset ||
             ec == asio::error::operation_aborted || ec == asio::error::broken_pipe) {
    if (ec != asio::error::operation_aborted && !c->doomed) stats_.ws_closed_by_client.add();
  } else {
    stats_.ws_closed_protocol.add();
  }
  const PeerId still = c->stage == Connection::Stage::Open ? c->id : 0;
  gone(*c);
  if (still != 0) core_.on_disconnect(still);
}

WsRelayServer::Connection* WsRelayServer::find(PeerId id) const {
  if (!owns(id)) return nullptr;
  const uint32_t slot = id & ((1u << kSlotBits) - 1);
  if (slot >= slots_.size() || !slots_[slot] || slots_[slot]->id != id) return nullptr;
  return slots_[slot].get();
}

uint64_t WsRelayServer::pending(const Connection& c) const {
  return c.outbox_bytes + c.reliable.size() + c.unreliable.size() + c.writing.size();
}

uint64_t WsRelayServer::send_allowance(PeerId id) const {
  const Connection* c = find(id);
  if (!c || c->behind || c->stage != Connection::Stage::Open) return 0;
  const uint64_t held = pending(*c);
  const uint64_t own = held < settings_.max_peer_queue_bytes ? settings_.max_peer_queue_bytes - held : 0;
  const uint64_t all =
      queued_total_ < settings_.max_queued_bytes_total ? settings_.max_queued_bytes_total - queued_total_ : 0;
  return std::min(own, all);
}

void WsRelayServer::shed_unreliable(Connection& c) {
  if (c.unreliable.empty()) return;
  room::FrameReader frames(c.unreliable);
  uint64_t shed = 0;
  for (room::Frame frame; !frames.done() && frames.next(frame) == room::DecodeError::None;) ++shed;
  stats_.dropped_shed.add(shed);
  queued_total_ -= std::min<uint64_t>(c.unreliable.size(), queued_total_);
  c.unreliable.clear();
}

void WsRelayServer::release(Connection& c) {
  // What is being written stays until the write ends; everything still waiting goes now.
  const uint64_t held = c.outbox_bytes + c.reliable.size() + c.unreliable.size();
  queued_total_ -= std::min(held, queued_total_);
  c.outbox.clear();
  c.outbox_bytes = 0;
  std::vector<uint8_t>().swap(c.reliable);
  std::vector<uint8_t>().swap(c.unreliable);
}

void WsRelayServer::mark_behind(PeerId id, const char* reason) {
  if (Connection* c = find(id)) mark_behind(*c, reason);
}

void WsRelayServer::mark_behind(Connection& c, const char* reason) {
  if (c.behind) return;
  c.behind = true;
  c.doomed = true;
  release(c);
  stats_.kicks_behind.add();
  kick_later_(c.id, room::DisconnectCause::SendQueueFull, reason);
}

PeerId WsRelayServer::furthest_behind(uint64_t& bytes) const {
  PeerId worst = 0;
  bytes = 0;
  for (const auto& s : slots_)
    if (s && !s->behind && s->stage == Connection::Stage::Open && (worst == 0 || pending(*s) > bytes)) {
      worst = s->id;
      bytes = pending(*s);
    }
  return worst;
}

void WsRelayServer::send(PeerId id, ByteView frame, Delivery delivery) {
  Connection* c = find(id);
  if (!c || c->stage != Connection::Stage::Open) return;
  if (c->behind) {
    stats_.dropped_budget.add();
    return;
  }
  const bool reliable = delivery == Delivery::Reliable;
  // As on the ENet side: stream updates waiting for this client go first, then anything is refused,
  // and only a reliable frame past the bound costs the client its connection.
  if (pending(*c) + frame.size() > settings_.max_peer_queue_bytes) shed_unreliable(*c);
  if (pending(*c) + frame.size() > settings_.max_peer_queue_bytes) {
    stats_.dropped_budget.add();
    if (reliable) mark_behind(*c, "fell behind: its outgoing queue passed the relay's bound");
    return;
  }
  const auto all_full = [&] { return queued_total_ + frame.size() > settings_.max_queued_bytes_total; };
  if (all_full()) {
    shed_unreliable(*c);
    for (size_t i = 0; all_full() && i < dirty_.size(); ++i) shed_unreliable(*dirty_[i]);
  }
  if (all_full() && !reliable) {
    stats_.dropped_budget.add();
    return;
  }
  if (all_full()) {
    // All queues together are full of reliable traffic: the client furthest behind, on either
    // transport, goes; this frame is queued unless it was for that client.
    const PeerId worst = mark_worst_("fell behind: the relay's queues are full");
    if (worst == id || c->behind) {
      stats_.dropped_budget.add();
      return;
    }
  }
  if (reliable) {
    if (!c->reliable.empty() && c->reliable.size() + frame.size() > kReliableBundleBytes) {
      c->outbox_bytes += c->reliable.size();
      c->outbox.push_back(std::move(c->reliable));
      c->reliable = {};
    }
    c->reliable.insert(c->reliable.end(), frame.begin(), frame.end());
  } else {
    // Behind a backed-up socket the stream keeps only its newest updates.
    if (c->unreliable.size() + frame.size() > kUnreliableBacklogBytes) shed_unreliable(*c);
    c->unreliable.insert(c->unreliable.end(), frame.begin(), frame.end());
  }
  queued_total_ += frame.size();
  if (queued_total_ > stats_.queued_bytes_peak.get()) stats_.queued_bytes_peak.set(queued_total_);
  if (!c->dirty) {
    c->dirty = true;
    if (dirty_.empty()) dirty_since_ms_ = now_ms_;
    dirty_.push_back(slots_[c->slot]);
  }
}

void WsRelayServer::flush(uint64_t now_ms, uint32_t wait_ms) {
  // Under load frames wait to share a message, as on the ENet side: a write per client per turn
  // would cost a system call for every frame or two.
  now_ms_ = now_ms;
  if (dirty_.empty() || now_ms < dirty_since_ms_ + wait_ms) return;
  std::vector<std::shared_ptr<Connection>> ready;
  ready.swap(dirty_);
  for (const auto& c : ready) {
    c->dirty = false;
    write_next(c);
  }
}

void WsRelayServer::write_next(const std::shared_ptr<Connection>& c) {
  if (c->writing_now || c->stage == Connection::Stage::Gone || c->stage == Connection::Stage::Handshake) return;
  c->writing.clear();
  if (!c->outbox.empty()) {
    c->writing = std::move(c->outbox.front());
    c->outbox.pop_front();
    c->outbox_bytes -= std::min<uint64_t>(c->writing.size(), c->outbox_bytes);
  } else {
    // Reliable first: a state update must not overtake the instantiation it refers to.
    c->writing.swap(c->reliable);
    c->writing.insert(c->writing.end(), c->unreliable.begin(), c->unreliable.end());
    c->unreliable.clear();
  }
  if (c->writing.empty()) {
    if (c->stage == Connection::Stage::Closing) finish_close(c);
    return;
  }
  c->writing_now = true;
  c->ws.async_write(asio::buffer(c->writing), [this, c](beast::error_code ec, size_t) {
    c->writing_now = false;
    queued_total_ -= std::min<uint64_t>(c->writing.size(), queued_total_);
    c->writing.clear();
    if (c->writing.capacity() > 4 * kReliableBundleBytes) std::vector<uint8_t>().swap(c->writing);
    if (ec) return;  // the pending read sees the broken connection and ends it
    stats_.packets_out.add();
    write_next(c);
  });
}

void WsRelayServer::close(PeerId id, room::DisconnectCause cause) {
  Connection* found = find(id);
  if (!found) return;
  const std::shared_ptr<Connection> c = slots_[found->slot];
  // The id is given up at once, as on the ENet side: nothing more is queued for it.
  slots_[c->slot].reset();
  free_slots_.push_back(c->slot);
  c->id = 0;
  --open_;
  stats_.ws_connections.set(open_);
  c->stage = Connection::Stage::Closing;
  c->close_cause = cause;
  c->close_deadline_ms = now_ms_ + settings_.ws_handshake_timeout_ms;
  // A client that is behind is sent nothing more; the others get what was queued (the kick notice) first.
  if (c->behind) release(*c);
  write_next(c);
}

void WsRelayServer::finish_close(const std::shared_ptr<Connection>& c) {
  if (c->close_started) return;
  c->close_started = true;
  c->writing_now = true;
  const std::string_view name = room::disconnect_cause_name(c->close_cause);
  websocket::close_reason reason(room::ws_close_code_of(c->close_cause));
  reason.reason = beast::string_view(name.data(), name.size());
  c->ws.async_close(reason, [this, c](beast::error_code) {
    c->writing_now = false;
    gone(*c);
  });
  // The client's answering close ends the pending read; one that never answers meets the deadline.
  read_next(c);
}

void WsRelayServer::gone(Connection& c) {
  if (c.stage == Connection::Stage::Gone) return;
  if (c.stage == Connection::Stage::Handshake && c.counted) {
    auto it = handshakes_per_address_.find(c.address);
    if (it != handshakes_per_address_.end() && --it->second == 0) handshakes_per_address_.erase(it);
  }
  if (c.stage == Connection::Stage::Open && c.id != 0) {
    slots_[c.slot].reset();
    free_slots_.push_back(c.slot);
    --open_;
  }
  c.stage = Connection::Stage::Gone;
  release(c);
  auto held = per_address_.find(c.address);
  if (c.counted && held != per_address_.end() && --held->second == 0) per_address_.erase(held);
  // Erased before the socket closes: the system may give its number to the next accept.
  const std::shared_ptr<Connection> keep = c.shared_from_this();
  connections_.erase(c.fd);
  beast::error_code ec;
  beast::get_lowest_layer(c.ws).socket().shutdown(tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(c.ws).socket().close(ec);
  stats_.ws_connections.set(open_);
  stats_.ws_handshakes.set(connections_.size() - std::min(open_, connections_.size()));
}

void WsRelayServer::add_poll_fds(std::vector<pollfd>& out) const {
  if (accepting_) out.push_back({acceptor_fd_, POLLIN, 0});
  for (const auto& [fd, c] : connections_) {
    short events = 0;
    if (c->reading) events |= POLLIN;
    if (c->writing_now) events |= POLLOUT;
    if (events != 0) out.push_back({fd, events, 0});
  }
}

void WsRelayServer::serve(uint64_t now_ms) {
  now_ms_ = now_ms;
  if (io_.stopped()) io_.restart();
  int ran = 0;
  while (ran < kMaxHandlersPerServe && io_.poll_one() > 0) ++ran;
  busy_ = ran >= kMaxHandlersPerServe;
}

void WsRelayServer::housekeeping(uint64_t now_ms) {
  now_ms_ = now_ms;
  // A handler may have stamped a connection after this turn's clock was read: such an age is 0, not
  // an unsigned wrap past every timeout.
  const auto age = [now_ms](uint64_t since) { return now_ms > since ? now_ms - since : 0; };
  std::vector<std::shared_ptr<Connection>> late;
  for (const auto& [fd, c] : connections_) {
    switch (c->stage) {
      case Connection::Stage::Open:
        if (!c->doomed && age(c->connected_ms) >= settings_.entry_timeout_ms && !core_.entered(c->id)) {
          c->doomed = true;
          stats_.kicks_not_entered.add();
          kick_later_(c->id, room::DisconnectCause::DisconnectByServerLogic, "did not enter the lobby in time");
        }
        break;
      case Connection::Stage::Closing:
        if (now_ms >= c->close_deadline_ms) late.push_back(c);
        break;
      case Connection::Stage::Handshake:
        // The transport's deadlines end a handshake; this only backs them up.
        if (age(c->accepted_ms) >= 2ull * settings_.ws_handshake_timeout_ms + 1000) {
          stats_.ws_handshake_timeouts.add();
          late.push_back(c);
        }
        break;
      case Connection::Stage::Gone: break;
    }
  }
  for (const auto& c : late) gone(*c);
}

void WsRelayServer::shutdown() {
  if (!accepting_) return;
  accepting_ = false;
  beast::error_code ec;
  acceptor_.close(ec);
  std::vector<PeerId> ids;
  for (const auto& s : slots_)
    if (s) ids.push_back(s->id);
  for (PeerId id : ids) {
    std::vector<uint8_t> kick;
    if (room::encode(room::Kick{static_cast<uint8_t>(room::DisconnectCause::DisconnectByServerLogic), "relay shutting down"},
                     kick))
      send(id, kick, Delivery::Reliable);
    close(id, room::DisconnectCause::DisconnectByServerLogic);
  }
  flush(steady_ms(), 0);
  const uint64_t deadline = steady_ms() + kShutdownWaitMs;
  while (!connections_.empty() && steady_ms() < deadline) {
    if (io_.stopped()) io_.restart();
    io_.run_for(std::chrono::milliseconds(10));
  }
  for (const auto& [fd, c] : std::unordered_map<int, std::shared_ptr<Connection>>(connections_)) gone(*c);
  io_.restart();
  io_.poll();
}

}  // namespace rf::relay
