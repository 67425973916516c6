#pragma once
// A bare WebSocket client for tests of the relay's WebSocket listener: it sends whatever it is
// told (binary or text, any bytes, any Origin), reads only when asked, and reports the close code
// the relay gave. Its own io_context, run only inside its calls; nothing runs in the background.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rf::test {

struct WsClientOptions {
  std::string origin;            // empty: no Origin header (not a browser)
  const char* source = nullptr;  // local address (any of 127/8), else the system's choice
  int receive_buffer = 0;        // the socket's SO_RCVBUF when set (a slow reader fills it sooner)
  std::vector<std::pair<std::string, std::string>> headers;  // more of the upgrade request (a proxy's)
};

class WsTestClient {
 public:
  using Options = WsClientOptions;

  WsTestClient() : ws_(io_) {}

  // Opens the TCP connection only (nothing sent): for tests of what the listener does before an upgrade.
  bool open_tcp(uint16_t port, const Options& options = {}) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    boost::system::error_code ec;
    tcp::socket& socket = boost::beast::get_lowest_layer(ws_);
    socket.open(tcp::v4(), ec);
    if (ec) return false;
    if (options.receive_buffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(options.receive_buffer), ec);
    if (options.source) socket.bind(tcp::endpoint(asio::ip::make_address_v4(options.source), 0), ec);
    if (ec) return false;
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), ec);
    return !ec;
  }

  // Connects and upgrades; false when refused (then `status` holds the HTTP answer's code, 0 if the
  // connection was closed unanswered).
  bool connect(uint16_t port, const Options& options = {}) {
    namespace websocket = boost::beast::websocket;
    if (!open_tcp(port, options)) return false;
    const std::string origin = options.origin;
    const auto headers = options.headers;
    ws_.set_option(websocket::stream_base::decorator([origin, headers](websocket::request_type& request) {
      if (!origin.empty()) request.set(boost::beast::http::field::origin, origin);
      for (const auto& [name, value] : headers) request.set(name, value);
    }));
    ws_.binary(true);
    websocket::response_type response;
    boost::system::error_code ec;
    bool done = false;
    ws_.async_handshake(response, "127.0.0.1:" + std::to_string(port), "/", [&](boost::system::error_code e) {
      ec = e;
      done = true;
    });
    run_until([&] { return done; }, std::chrono::seconds(5));
    // A connection closed without an answer (refused at accept) has no status.
    status = done && (!ec || ec == websocket::error::upgrade_declined) ? response.result_int() : 0;
    open_ = done && !ec;
    return open_;
  }

  // One message; text when `binary` is false. False when the connection is gone.
  bool send(const std::vector<uint8_t>& bytes, bool binary = true) {
    if (!open_) return false;
    ws_.binary(binary);
    boost::system::error_code ec;
    bool done = false;
    ws_.async_write(boost::asio::buffer(bytes), [&](boost::system::error_code e, size_t) {
      ec = e;
      done = true;
    });
    run_until([&] { return done; }, std::chrono::seconds(5));
    if (!done || ec) open_ = false;
    return open_;
  }

  // Writes raw bytes past the WebSocket layer (framing the relay must refuse).
  bool send_raw(const std::vector<uint8_t>& bytes) {
    boost::system::error_code ec;
    boost::asio::write(boost::beast::get_lowest_layer(ws_), boost::asio::buffer(bytes), ec);
    return !ec;
  }

  bool ping() {
    boost::system::error_code ec;
    bool done = false;
    ws_.async_ping({}, [&](boost::system::error_code e) {
      ec = e;
      done = true;
    });
    run_until([&] { return done; }, std::chrono::seconds(5));
    return done && !ec;
  }

  // Reads until the relay closes the connection or `timeout` passes, keeping every message.
  // The close code, or nullopt while the connection is still open (or was cut without one).
  std::optional<uint16_t> wait_close(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (open_ && std::chrono::steady_clock::now() < deadline) {
      if (!reading_) start_read();
      run_until([&] { return !reading_; }, deadline - std::chrono::steady_clock::now());
    }
    if (!open_ && closed_code_) return closed_code_;
    return std::nullopt;
  }
  bool is_open() const { return open_; }
  // True once the relay has ended the TCP connection (with or without a close frame).
  bool ended() const { return !open_; }

  std::vector<std::vector<uint8_t>> received;
  unsigned status = 0;

 private:
  void start_read() {
    reading_ = true;
    ws_.async_read(buffer_, [this](boost::system::error_code ec, size_t) {
      reading_ = false;
      if (ec) {
        open_ = false;
        if (ws_.reason().code != 0) closed_code_ = ws_.reason().code;
        return;
      }
      const auto data = buffer_.data();
      const auto* bytes = static_cast<const uint8_t*>(data.data());
      received.emplace_back(bytes, bytes + data.size());
      buffer_.consume(buffer_.size());
    });
  }

  template <class Done>
  void run_until(Done done, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (io_.stopped()) io_.restart();
      io_.run_for(std::chrono::milliseconds(5));
    }
  }

  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  boost::beast::flat_buffer buffer_;
  bool open_ = false;
  bool reading_ = false;
  std::optional<uint16_t> closed_code_;
};

}  // namespace rf::test
