// LoadLinks over WebSocket: one io_context per load thread, a Beast stream per client, one binary
// message per packet, as the game's WebSocket transport sends them.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>

#include "load_links.h"

namespace rf::bench {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

// Stream packets waiting behind a busy socket, per client; beyond, the oldest go (as in the game).
constexpr size_t kMaxWaitingStreamPackets = 8;
// Bounds one service call's work, so that the send schedule is never starved by a flood.
constexpr int kMaxHandlersPerService = 20000;

struct Conn {
  Conn(net::io_context& ioc, size_t client) : ws(ioc), client(client) {}
  websocket::stream<beast::tcp_stream> ws;
  size_t client;
  bool open = false;
  beast::flat_buffer in;
  std::deque<std::pair<std::vector<uint8_t>, bool>> out;  // packet, reliable
  std::vector<uint8_t> writing;
  bool write_busy = false;
};

class WsLinks final : public LoadLinks {
 public:
  explicit WsLinks(size_t clients) : conns_(clients), guard_(net::make_work_guard(ioc_)) {}
  ~WsLinks() override {
    for (auto& c : conns_) close(c);
  }

  bool prepare(const std::vector<room::Endpoint>&, std::chrono::milliseconds) override { return true; }

  bool open(size_t client, const room::Endpoint& node) override {
    error_code ec;
    const net::ip::address address = net::ip::make_address(node.host, ec);
    if (ec) return false;
    close(conns_[client]);
    auto c = std::make_shared<Conn>(ioc_, client);
    conns_[client] = c;
    const std::string host = node.host + ":" + std::to_string(node.port);
    beast::get_lowest_layer(c->ws).async_connect(tcp::endpoint(address, node.port), [this, c, host](const error_code& e) {
      if (!current(c)) return;
      if (e) return closed(c);
      beast::get_lowest_layer(c->ws).socket().set_option(tcp::no_delay(true));
      c->ws.binary(true);
      c->ws.auto_fragment(false);
      c->ws.async_handshake(host, "/", [this, c](const error_code& e2) {
        if (!current(c)) return;
        if (e2) return closed(c);
        c->open = true;
        (*handler_)({LinkEvent::Type::Connected, c->client, {}});
        if (current(c)) read(c);
      });
    });
    return true;
  }

  void abandon(size_t client) override { close(conns_[client]); }

  void send(size_t client, room::ByteView bytes, bool reliable) override {
    const auto& c = conns_[client];
    if (!c || !c->open) return;
    if (!reliable) {
      size_t waiting = 0;
      for (const auto& [packet, r] : c->out) waiting += !r;
      if (waiting >= kMaxWaitingStreamPackets)
        for (auto it = c->out.begin(); it != c->out.end(); ++it)
          if (!it->second) {
            c->out.erase(it);
            break;
          }
    }
    c->out.emplace_back(std::vector<uint8_t>(bytes.begin(), bytes.end()), reliable);
    write_next(c);
  }

  void flush() override {}

  void service(uint32_t timeout_ms, const LinkHandler& handler) override {
    handler_ = &handler;
    ioc_.run_one_for(std::chrono::milliseconds(timeout_ms));
    for (int i = 0; i < kMaxHandlersPerService && ioc_.poll_one() > 0; ++i) {
    }
    handler_ = nullptr;
  }

 private:
  bool current(const std::shared_ptr<Conn>& c) const { return conns_[c->client] == c; }

  void close(std::shared_ptr<Conn>& c) {
    if (!c) return;
    error_code ignored;
    beast::get_lowest_layer(c->ws).socket().close(ignored);
    c.reset();
  }

  void closed(const std::shared_ptr<Conn>& c) {
    const size_t client = c->client;
    close(conns_[client]);
    (*handler_)({LinkEvent::Type::Closed, client, {}});
  }

  void read(const std::shared_ptr<Conn>& c) {
    c->ws.async_read(c->in, [this, c](const error_code& e, size_t) {
      if (!current(c)) return;
      if (e) return closed(c);
      const auto data = c->in.cdata();
      (*handler_)({LinkEvent::Type::Packet, c->client,
                   room::ByteView(static_cast<const uint8_t*>(data.data()), data.size())});
      c->in.consume(c->in.size());
      if (current(c)) read(c);
    });
  }

  void write_next(const std::shared_ptr<Conn>& c) {
    if (c->write_busy || c->out.empty()) return;
    c->writing = std::move(c->out.front().first);
    c->out.pop_front();
    c->write_busy = true;
    c->ws.async_write(net::buffer(c->writing), [this, c](const error_code& e, size_t) {
      c->write_busy = false;
      if (!current(c)) return;
      if (e) return closed(c);
      write_next(c);
    });
  }

  net::io_context ioc_{1};
  std::vector<std::shared_ptr<Conn>> conns_;
  net::executor_work_guard<net::io_context::executor_type> guard_;
  const LinkHandler* handler_ = nullptr;
};

}  // namespace

std::unique_ptr<LoadLinks> make_ws_links(size_t clients) { return std::make_unique<WsLinks>(clients); }

}  // namespace rf::bench
