// WsClientTransport in the browser: the page's own WebSocket through emscripten/websocket.h. The
// browser calls back between frames on the main thread; the callbacks only store what happened, and
// poll() hands it out, so the session sees the same events in the same places as on the desktop.
//
// What differs from the desktop: a page cannot send WebSocket pings, so a quiet relay is never probed
// from here and no silence timeout is kept (the browser answers the relay's own pings, and reports a
// connection the relay or the network ended); the round trip is not measured.
#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include <deque>
#include <string>

#include "ws_transport.h"

namespace rf::room {
namespace {

// Handed to the browser only while its own buffer holds less than this, so that what waits stays
// here, where stream packets can still give way to newer ones.
constexpr size_t kBrowserBufferBytes = 16 * 1024;
// A relay that does not confirm a goodbye within this time is dropped anyway.
constexpr double kGoodbyeWaitMs = 1000;

uint64_t framed(size_t payload, bool masked) {
  return payload + (payload < 126 ? 2 : payload < 65536 ? 4 : 10) + (masked ? 4 : 0);
}

}  // namespace

struct WsClientTransport::Impl {
  enum class Phase : uint8_t { Idle, Connecting, Open, Closing };

  TransportSettings settings;
  EMSCRIPTEN_WEBSOCKET_T socket = 0;
  Phase phase = Phase::Idle;
  double connect_started_ms = 0, goodbye_since_ms = 0;
  std::deque<std::vector<uint8_t>> reliable, unreliable;
  size_t reliable_bytes = 0, unreliable_bytes = 0;
  std::vector<TransportEvent> events;
  TransportStats totals;

  ~Impl() { drop(); }

  void drop() {
    if (socket > 0) {
      emscripten_websocket_set_onopen_callback(socket, nullptr, nullptr);
      emscripten_websocket_set_onmessage_callback(socket, nullptr, nullptr);
      emscripten_websocket_set_onerror_callback(socket, nullptr, nullptr);
      emscripten_websocket_set_onclose_callback(socket, nullptr, nullptr);
      unsigned short state = 0;
      emscripten_websocket_get_ready_state(socket, &state);
      if (state <= 1) emscripten_websocket_close(socket, 1000, "");
      emscripten_websocket_delete(socket);
    }
    socket = 0;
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

  static EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->phase != Phase::Connecting) return EM_TRUE;
    self->phase = Phase::Open;
    self->events.push_back({TransportEvent::Type::Connected, {}, DisconnectCause::None});
    return EM_TRUE;
  }

  static EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->phase != Phase::Open && self->phase != Phase::Closing) return EM_TRUE;
    if (e->isText) {
      // The relay speaks binary only: a text message is not from it.
      self->finish(DisconnectCause::DisconnectByServerReasonUnknown);
      return EM_TRUE;
    }
    if (e->numBytes > self->settings.max_packet_bytes) {
      self->finish(DisconnectCause::MessageQueueFull);
      return EM_TRUE;
    }
    self->totals.bytes_in += framed(e->numBytes, false);
    ++self->totals.packets_in;
    if (e->numBytes == 0) return EM_TRUE;
    TransportEvent packet;
    packet.type = TransportEvent::Type::Packet;
    packet.bytes.assign(e->data, e->data + e->numBytes);
    self->events.push_back(std::move(packet));
    return EM_TRUE;
  }

  static EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    auto* self = static_cast<Impl*>(user);
    // An error is followed by a close event, which says more; before the open nothing follows.
    if (self->phase == Phase::Connecting) self->finish(DisconnectCause::ExceptionOnConnect);
    return EM_TRUE;
  }

  static EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->phase == Phase::Connecting) self->finish(DisconnectCause::ExceptionOnConnect);
    else self->finish(cause_of_ws_close_code(e->code));
    return EM_TRUE;
  }

  size_t browser_buffered() const {
    unsigned long long amount = 0;
    if (socket > 0) emscripten_websocket_get_buffered_amount(socket, &amount);
    return static_cast<size_t>(amount);
  }

  void hand_over() {
    if (phase != Phase::Open && phase != Phase::Closing) return;
    while (browser_buffered() < kBrowserBufferBytes) {
      std::deque<std::vector<uint8_t>>& lane = reliable.empty() ? unreliable : reliable;
      if (lane.empty()) break;
      std::vector<uint8_t>& packet = lane.front();
      if (emscripten_websocket_send_binary(socket, packet.data(), static_cast<uint32_t>(packet.size())) !=
          EMSCRIPTEN_RESULT_SUCCESS)
        return finish(DisconnectCause::Exception);
      totals.bytes_out += framed(packet.size(), true);
      ++totals.packets_out;
      (&lane == &reliable ? reliable_bytes : unreliable_bytes) -= packet.size();
      lane.pop_front();
    }
    if (phase == Phase::Closing && reliable.empty()) {
      unsigned short state = 0;
      emscripten_websocket_get_ready_state(socket, &state);
      if (state == 1) emscripten_websocket_close(socket, 1000, "");
    }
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
};

WsClientTransport::WsClientTransport(TransportSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
}

WsClientTransport::~WsClientTransport() = default;

bool WsClientTransport::connect(const Endpoint& relay, DisconnectCause& failure) {
  failure = DisconnectCause::ExceptionOnConnect;
  if (impl_->phase != Impl::Phase::Idle || relay.port == 0 || relay.host.empty() || !emscripten_websocket_is_supported())
    return false;
  const bool v6 = relay.host.find(':') != std::string::npos;
  const std::string url = "ws://" + (v6 ? "[" + relay.host + "]" : relay.host) + ":" + std::to_string(relay.port) + "/";
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url.c_str();
  attributes.protocols = nullptr;
  attributes.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
  if (socket <= 0) return false;
  impl_->socket = socket;
  impl_->phase = Impl::Phase::Connecting;
  impl_->connect_started_ms = emscripten_get_now();
  emscripten_websocket_set_onopen_callback(socket, impl_.get(), &Impl::on_open);
  emscripten_websocket_set_onmessage_callback(socket, impl_.get(), &Impl::on_message);
  emscripten_websocket_set_onerror_callback(socket, impl_.get(), &Impl::on_error);
  emscripten_websocket_set_onclose_callback(socket, impl_.get(), &Impl::on_close);
  failure = DisconnectCause::None;
  return true;
}

void WsClientTransport::send(ByteView packet, Delivery delivery) {
  if (impl_->phase != Impl::Phase::Open || packet.empty()) return;
  impl_->queue(packet, delivery);
}

void WsClientTransport::flush() { impl_->hand_over(); }

void WsClientTransport::poll(std::vector<TransportEvent>& out) {
  const double now = emscripten_get_now();
  if (impl_->phase == Impl::Phase::Connecting && now - impl_->connect_started_ms >= impl_->settings.connect_timeout_ms)
    impl_->finish(DisconnectCause::ExceptionOnConnect);
  if (impl_->phase == Impl::Phase::Closing && now - impl_->goodbye_since_ms >= kGoodbyeWaitMs)
    impl_->finish(DisconnectCause::DisconnectByClientLogic);
  impl_->hand_over();
  for (TransportEvent& e : impl_->events) out.push_back(std::move(e));
  impl_->events.clear();
}

void WsClientTransport::disconnect() {
  switch (impl_->phase) {
    case Impl::Phase::Idle:
    case Impl::Phase::Closing: return;
    case Impl::Phase::Connecting:
      impl_->phase = Impl::Phase::Closing;
      impl_->finish(DisconnectCause::DisconnectByClientLogic);
      return;
    case Impl::Phase::Open: break;
  }
  impl_->phase = Impl::Phase::Closing;
  impl_->goodbye_since_ms = emscripten_get_now();
  impl_->unreliable.clear();
  impl_->unreliable_bytes = 0;
  impl_->hand_over();
}

void WsClientTransport::set_peer_timeout_ms(uint32_t timeout_ms) { impl_->settings.peer_timeout_ms = timeout_ms; }

TransportStats WsClientTransport::stats() const { return impl_->totals; }

}  // namespace rf::room
