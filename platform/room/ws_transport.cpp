#include "ws_transport.h"
#include "steady_ms.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <netdb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace rf::room {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

// A relay that does not confirm a goodbye within this time is dropped anyway.
constexpr uint64_t kGoodbyeWaitMs = 1000;
// Bounds one poll, so that a flooding relay cannot keep the caller in the loop forever.
constexpr int kMaxHandlersPerPoll = 10000;

// Bytes a frame of `payload` bytes takes on the wire; the client masks what it sends.
uint64_t framed(size_t payload, bool masked) {
  return payload + (payload < 126 ? 2 : payload < 65536 ? 4 : 10) + (masked ? 4 : 0);
}

// One connection: the stream and what its operations use. Handlers hold it, so that a dropped
// connection lives until its cancelled operations have completed.
struct Conn {
  explicit Conn(net::io_context& ioc) : ws(ioc) {}
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer in;
  std::vector<uint8_t> writing;  // the packet being written
  bool write_busy = false;
  bool ping_busy = false;
  bool close_sent = false;
};

// What a host name lookup found; written once by its thread, read here.
struct HostLookup {
  std::mutex mutex;
  bool done = false;
  std::vector<tcp::endpoint> found;
};

}  // namespace

struct WsClientTransport::Impl {
  enum class Phase : uint8_t { Idle, Connecting, Open, Closing };

  TransportSettings settings;
  net::io_context ioc{1};
  std::shared_ptr<Conn> conn;
  Phase phase = Phase::Idle;
  std::string host_header;
  uint64_t connect_started_ms = 0, last_heard_ms = 0, ping_sent_ms = 0, goodbye_since_ms = 0;
  std::deque<std::vector<uint8_t>> reliable, unreliable;
  size_t reliable_bytes = 0, unreliable_bytes = 0;
  std::vector<TransportEvent> events;  // what happened since the last poll
  TransportStats totals;
  std::shared_ptr<HostLookup> lookup;  // a host name being looked up

  ~Impl() { drop(); }

  uint32_t ping_interval() const {
    return std::max<uint32_t>(100, std::min(settings.ping_interval_ms, settings.peer_timeout_ms / 2));
  }

  bool current(const std::shared_ptr<Conn>& c) const { return c && c == conn; }

  void drop() {
    if (conn) {
      error_code ignored;
      beast::get_lowest_layer(conn->ws).socket().close(ignored);
    }
    conn.reset();
    lookup.reset();
    phase = Phase::Idle;
    reliable.clear();
    unreliable.clear();
    reliable_bytes = unreliable_bytes = 0;
  }

  void finish(DisconnectCause cause) {
    if (phase == Phase::Idle) return;
    if (phase == Phase::Closing) cause = DisconnectCause::DisconnectByClientLogic;
    drop();
    TransportEvent e;
    e.type = TransportEvent::Type::Disconnected;
    e.cause = cause;
    events.push_back(std::move(e));
  }

  // Why an open connection ended, from how its read failed.
  DisconnectCause cause_of(const error_code& ec) const {
    if (phase == Phase::Closing) return DisconnectCause::DisconnectByClientLogic;
    if (ec == websocket::error::closed) return cause_of_ws_close_code(conn->ws.reason().code);
    if (ec == websocket::error::message_too_big) return DisconnectCause::MessageQueueFull;
    return DisconnectCause::DisconnectByServerReasonUnknown;
  }

  void heard() { last_heard_ms = steady_ms(); }

  void on_control(websocket::frame_type kind) {
    heard();
    if (kind != websocket::frame_type::pong || ping_sent_ms == 0) return;
    // The round trip, smoothed like ENet's, so that the overlay reads alike on both transports.
    const auto sample = static_cast<uint32_t>(steady_ms() - ping_sent_ms);
    ping_sent_ms = 0;
    if (totals.round_trip_ms == 0) {
      totals.round_trip_ms = sample;
      totals.round_trip_variance_ms = sample / 2;
      return;
    }
    const uint32_t diff = sample > totals.round_trip_ms ? sample - totals.round_trip_ms : totals.round_trip_ms - sample;
    totals.round_trip_variance_ms = (totals.round_trip_variance_ms * 3 + diff) / 4;
    totals.round_trip_ms = (totals.round_trip_ms * 7 + sample) / 8;
  }

  void start(const Endpoint& relay) {
    error_code ec;
    const net::ip::address address = net::ip::make_address(relay.host, ec);
    if (!ec) return connect_to(conn, {tcp::endpoint(address, relay.port)});
    // A host name: looked up on a thread of its own that shares nothing but its answer, and is left
    // to finish by itself, so that a transport given up while the lookup hangs never waits for it.
    lookup = std::make_shared<HostLookup>();
    std::thread([l = lookup, host = relay.host, port = relay.port] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      std::vector<tcp::endpoint> endpoints;
      if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0) {
        for (const addrinfo* a = found; a; a = a->ai_next) {
          if (a->ai_family == AF_INET)
            endpoints.emplace_back(net::ip::address_v4(ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr)), port);
          else if (a->ai_family == AF_INET6) {
            net::ip::address_v6::bytes_type bytes;
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr, bytes.size());
            endpoints.emplace_back(net::ip::address_v6(bytes), port);
          }
        }
        freeaddrinfo(found);
      }
      std::lock_guard lock(l->mutex);
      l->found = std::move(endpoints);
      l->done = true;
    }).detach();
  }

  // The host name's answer, once it is in.
  void take_lookup() {
    if (!lookup) return;
    std::vector<tcp::endpoint> found;
    {
      std::lock_guard lock(lookup->mutex);
      if (!lookup->done) return;
      found = std::move(lookup->found);
    }
    lookup.reset();
    if (found.empty()) return finish(DisconnectCause::ExceptionOnConnect);
    connect_to(conn, found);
  }

  void connect_to(const std::shared_ptr<Conn>& c, const std::vector<tcp::endpoint>& where) {
    beast::get_lowest_layer(c->ws).async_connect(where, [this, c](const error_code& e, const tcp::endpoint&) {
      if (!current(c)) return;
      if (e) return finish(DisconnectCause::ExceptionOnConnect);
      // Small packets at a fixed rate: waiting to fill a segment only adds latency.
      beast::get_lowest_layer(c->ws).socket().set_option(tcp::no_delay(true));
      c->ws.binary(true);
      c->ws.auto_fragment(false);
      c->ws.read_message_max(settings.max_packet_bytes);
      // The stream keeps this callback: a pointer, not an owner, or the connection would own itself.
      c->ws.control_callback([this, raw = c.get()](websocket::frame_type kind, beast::string_view) {
        if (conn.get() == raw) on_control(kind);
      });
      c->ws.async_handshake(host_header, "/", [this, c](const error_code& e2) {
        if (!current(c)) return;
        if (e2) return finish(DisconnectCause::ExceptionOnConnect);
        phase = Phase::Open;
        heard();
        events.push_back({TransportEvent::Type::Connected, {}, DisconnectCause::None});
        read(c);
        write_next(c);
      });
    });
  }

  void read(const std::shared_ptr<Conn>& c) {
    c->ws.async_read(c->in, [this, c](const error_code& e, size_t) {
      if (!current(c)) return;
      if (e) return finish(cause_of(e));
      heard();
      const auto data = c->in.cdata();
      TransportEvent packet;
      packet.type = TransportEvent::Type::Packet;
      const auto* bytes = static_cast<const uint8_t*>(data.data());
      packet.bytes.assign(bytes, bytes + data.size());
      totals.bytes_in += framed(data.size(), false);
      ++totals.packets_in;
      c->in.consume(c->in.size());
      if (!packet.bytes.empty()) events.push_back(std::move(packet));
      read(c);
    });
  }

  // One message at a time; reliable packets before unreliable ones, as ENet's channels would. A
  // goodbye waits until what was queued before it is written.
  void write_next(const std::shared_ptr<Conn>& c) {
    if (c->write_busy || (phase != Phase::Open && phase != Phase::Closing)) return;
    std::deque<std::vector<uint8_t>>& lane = reliable.empty() ? unreliable : reliable;
    if (lane.empty()) {
      if (phase == Phase::Closing && !c->close_sent) {
        c->close_sent = true;
        // The read still outstanding sees the relay's answering close and ends the connection.
        c->ws.async_close(websocket::close_code::normal, [c](const error_code&) {});
      }
      return;
    }
    c->writing = std::move(lane.front());
    lane.pop_front();
    (&lane == &reliable ? reliable_bytes : unreliable_bytes) -= c->writing.size();
    c->write_busy = true;
    c->ws.async_write(net::buffer(c->writing), [this, c](const error_code& e, size_t written) {
      c->write_busy = false;
      if (!current(c)) return;
      if (e) return finish(cause_of(e));
      totals.bytes_out += framed(written, true);
      ++totals.packets_out;
      write_next(c);
    });
  }

  void queue(ByteView packet, Delivery delivery) {
    if (delivery == Delivery::Reliable) {
      if (reliable_bytes + packet.size() > settings.max_send_backlog_bytes) return finish(DisconnectCause::SendQueueFull);
      reliable.emplace_back(packet.begin(), packet.end());
      reliable_bytes += packet.size();
      return;
    }
    if (packet.size() > settings.max_stream_backlog_bytes) return;
    while (!unreliable.empty() && unreliable_bytes + packet.size() > settings.max_stream_backlog_bytes) {
      unreliable_bytes -= unreliable.front().size();
      unreliable.pop_front();
    }
    unreliable.emplace_back(packet.begin(), packet.end());
    unreliable_bytes += packet.size();
  }

  void keep_alive() {
    if (phase == Phase::Connecting) take_lookup();
    const uint64_t now = steady_ms();
    if (phase == Phase::Connecting && now - connect_started_ms >= settings.connect_timeout_ms)
      return finish(DisconnectCause::ExceptionOnConnect);
    if (phase == Phase::Closing && now - goodbye_since_ms >= kGoodbyeWaitMs)
      return finish(DisconnectCause::DisconnectByClientLogic);
    if (phase != Phase::Open) return;
    if (now - last_heard_ms >= settings.peer_timeout_ms) return finish(DisconnectCause::ClientTimeout);
    // A probe while the relay is quiet; its pong counts as hearing from it.
    auto c = conn;
    if (now - last_heard_ms < ping_interval() || c->ping_busy ||
        (ping_sent_ms != 0 && now - ping_sent_ms < ping_interval()))
      return;
    c->ping_busy = true;
    ping_sent_ms = now;
    c->ws.async_ping({}, [this, c](const error_code& e) {
      c->ping_busy = false;
      if (current(c) && e && e != net::error::operation_aborted) finish(cause_of(e));
    });
  }

  void run_ready() {
    for (int i = 0; i < kMaxHandlersPerPoll && ioc.poll_one() > 0; ++i) {
    }
    ioc.restart();
  }
};

WsClientTransport::WsClientTransport(TransportSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
}

WsClientTransport::~WsClientTransport() = default;

bool WsClientTransport::connect(const Endpoint& relay, DisconnectCause& failure) {
  failure = DisconnectCause::ExceptionOnConnect;
  if (impl_->phase != Impl::Phase::Idle || relay.port == 0 || relay.host.empty()) return false;
  const bool v6 = relay.host.find(':') != std::string::npos;
  impl_->host_header = (v6 ? "[" + relay.host + "]" : relay.host) + ":" + std::to_string(relay.port);
  impl_->conn = std::make_shared<Conn>(impl_->ioc);
  impl_->phase = Impl::Phase::Connecting;
  impl_->connect_started_ms = steady_ms();
  impl_->ping_sent_ms = 0;
  impl_->start(relay);
  failure = DisconnectCause::None;
  return true;
}

void WsClientTransport::send(ByteView packet, Delivery delivery) {
  if (impl_->phase != Impl::Phase::Open || packet.empty()) return;
  impl_->queue(packet, delivery);
}

void WsClientTransport::flush() {
  if (impl_->conn) impl_->write_next(impl_->conn);
  impl_->run_ready();
}

void WsClientTransport::poll(std::vector<TransportEvent>& out) {
  flush();
  impl_->keep_alive();
  impl_->run_ready();
  for (TransportEvent& e : impl_->events) out.push_back(std::move(e));
  impl_->events.clear();
}

void WsClientTransport::disconnect() {
  switch (impl_->phase) {
    case Impl::Phase::Idle:
    case Impl::Phase::Closing: return;
    case Impl::Phase::Connecting:
      // Nobody to say goodbye to yet; the next poll reports the disconnection.
      impl_->phase = Impl::Phase::Closing;
      impl_->finish(DisconnectCause::DisconnectByClientLogic);
      return;
    case Impl::Phase::Open: break;
  }
  impl_->phase = Impl::Phase::Closing;
  impl_->goodbye_since_ms = steady_ms();
  impl_->unreliable.clear();
  impl_->unreliable_bytes = 0;
  impl_->write_next(impl_->conn);
}

void WsClientTransport::set_peer_timeout_ms(uint32_t timeout_ms) { impl_->settings.peer_timeout_ms = timeout_ms; }

TransportStats WsClientTransport::stats() const {
  TransportStats s = impl_->totals;
  if (impl_->phase != Impl::Phase::Open) s.round_trip_ms = s.round_trip_variance_ms = 0;
  return s;
}

}  // namespace rf::room
