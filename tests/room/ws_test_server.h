#pragma once
// A one-connection WebSocket server on 127.0.0.1 for the client transport's tests: it accepts one
// client on its own thread and hands the upgraded stream to a script (echo, close with a code, go
// silent, stop reading...). Sync Beast; every wait is bounded by the stop flag set on destruction.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace rf::test {

namespace ws_net = boost::asio;
namespace ws_beast = boost::beast;
using WsServerStream = ws_beast::websocket::stream<ws_net::ip::tcp::socket>;

class WsTestServer {
 public:
  // What the server does with the connection once it is a WebSocket (or, `upgrade` false, before).
  using Script = std::function<void(WsServerStream&, const std::atomic<bool>& stop)>;

  explicit WsTestServer(Script script, bool upgrade = true)
      : acceptor_(ioc_, ws_net::ip::tcp::endpoint(ws_net::ip::make_address("127.0.0.1"), 0)) {
    acceptor_.non_blocking(true);
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this, script = std::move(script), upgrade] { serve(script, upgrade); });
  }
  ~WsTestServer() {
    stop_ = true;
    {
      std::lock_guard lock(mutex_);
      boost::system::error_code ignored;
      if (stream_) ws_beast::get_lowest_layer(*stream_).shutdown(ws_net::ip::tcp::socket::shutdown_both, ignored);
    }
    if (thread_.joinable()) thread_.join();
  }
  WsTestServer(const WsTestServer&) = delete;
  WsTestServer& operator=(const WsTestServer&) = delete;

  uint16_t port() const { return port_; }
  bool accepted() const { return accepted_; }
  bool finished() const { return finished_; }

  // Reads messages until the client closes or the stop flag is set; each one goes to `on_message`.
  // Returns the close code the client sent (0: none).
  static uint16_t read_all(WsServerStream& ws, const std::atomic<bool>& stop,
                           const std::function<void(const std::string&)>& on_message) {
    ws_beast::flat_buffer buffer;
    while (!stop) {
      boost::system::error_code ec;
      ws.read(buffer, ec);
      if (ec) return ec == ws_beast::websocket::error::closed ? ws.reason().code : 0;
      on_message(ws_beast::buffers_to_string(buffer.data()));
      buffer.consume(buffer.size());
    }
    return 0;
  }
  // Holds the connection without reading (no pongs, no acknowledged bytes) until stopped.
  static void hold(const std::atomic<bool>& stop) {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

 private:
  void serve(const Script& script, bool upgrade) {
    ws_net::ip::tcp::socket socket(ioc_);
    for (;;) {
      if (stop_) return;
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (!ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    socket.non_blocking(false);
    accepted_ = true;
    {
      std::lock_guard lock(mutex_);
      stream_.emplace(std::move(socket));
    }
    WsServerStream& ws = *stream_;
    boost::system::error_code ec;
    if (upgrade) ws.accept(ec);
    if (!ec) script(ws, stop_);
    finished_ = true;
  }

  ws_net::io_context ioc_;
  ws_net::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false}, accepted_{false}, finished_{false};
  std::mutex mutex_;
  std::optional<WsServerStream> stream_;
  std::thread thread_;
};

}  // namespace rf::test
