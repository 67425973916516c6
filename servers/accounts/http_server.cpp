#include "http_server.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <algorithm>
#include <optional>

#include "http_request.h"

namespace rf::accounts {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

class Session : public std::enable_shared_from_this<Session>, public IdleConnection {
 public:
  Session(tcp::socket socket, std::string peer, const HttpLimits& limits, HttpServer::Handler handler,
          std::shared_ptr<ConnectionTable> table)
      : stream_(std::move(socket)),
        peer_(std::move(peer)),
        limits_(limits),
        handler_(std::move(handler)),
        table_(std::move(table)),
        stats_(table_->stats) {}

  ~Session() override {
    leave_idle();
    release();
  }

  void start() { wait_for_request(); }

  // Closed to make room: the slot is free at once, the socket's pending wait ends aborted.
  void evict() override {
    leave_idle();
    release();
    ++stats_.evicted;
    idle_timer_.cancel();
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

 private:
  void release() {
    if (released_) return;
    released_ = true;
    --table_->open;
    --stats_.open;
    auto it = table_->per_address.find(peer_);
    if (it != table_->per_address.end() && --it->second == 0) table_->per_address.erase(it);
  }

  void enter_idle() {
    if (!idle_at_) idle_at_ = table_->idle.insert(table_->idle.end(), this);
  }
  void leave_idle() {
    if (idle_at_) table_->idle.erase(*idle_at_);
    idle_at_.reset();
  }

  // Idle: no parser and no buffer space until the client sends something.
  void wait_for_request() {
    if (released_) return;
    enter_idle();
    parser_.reset();
    if (buffer_.size() > 0) return read_header();  // the next request came with the last one
    buffer_.shrink_to_fit();
    // The socket's own wait knows no deadline: a timer of its own closes an idle connection.
    idle_timer_.expires_after(std::chrono::milliseconds(limits_.idle_timeout_ms));
    idle_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->released_) return;
      ++self->stats_.timed_out;
      self->idle_expired_ = true;
      beast::error_code ignored;
      self->stream_.socket().close(ignored);
    });
    stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      self->idle_timer_.cancel();
      if (ec || self->released_ || self->idle_expired_) return;
      self->read_header();
    });
  }

  void read_header() {
    parser_.emplace();
    configure_parser(*parser_, limits_.max_body_bytes, limits_.max_header_bytes);
    // Still idle for eviction until the header is whole: a header dripped byte by byte holds no more.
    stream_.expires_after(std::chrono::milliseconds(std::min(limits_.header_timeout_ms, limits_.request_timeout_ms)));
    request_started_ = std::chrono::steady_clock::now();
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (self->released_) return;
      if (ec || self->parser_->is_done()) return self->on_read(ec);
      self->leave_idle();
      const auto spent = std::chrono::steady_clock::now() - self->request_started_;
      self->stream_.expires_after(std::chrono::milliseconds(self->limits_.request_timeout_ms) - spent);
      http::async_read(self->stream_, self->buffer_, *self->parser_,
                       [self](beast::error_code ec2, size_t) { self->on_read(ec2); });
    });
  }

  void on_read(beast::error_code ec) {
    leave_idle();
    if (released_) return;
    if (ec == beast::error::timeout) {
      ++stats_.timed_out;
      return;
    }
    if (ec == http::error::end_of_stream || ec == boost::asio::error::eof ||
        ec == boost::asio::error::connection_reset || ec == boost::asio::error::operation_aborted)
      return;
    if (ec) {
      const ApiResponse refusal = refusal_for(ec);
      (refusal.status == 400 ? stats_.malformed : stats_.too_large)++;
      return write(refusal, false);
    }
    auto& message = parser_->get();
    ApiRequest request;
    if (const ApiResponse* bad = header_problem(message, limits_.max_header_count)) {
      ++stats_.too_large;
      return write(*bad, false);
    }
    request_from(message, peer_, request);
    keep_alive_ = message.keep_alive();
    handler_(request, [self = shared_from_this()](ApiResponse response) { self->write(response, self->keep_alive_); });
  }

  void write(const ApiResponse& response, bool keep_alive) {
    response_ = {};
    response_.version(11);
    response_.result(static_cast<http::status>(response.status));
    response_.set(http::field::server, "ringfire-accounts");
    response_.set(http::field::content_type, response.content_type);
    response_.set(http::field::cache_control, "no-store");
    if (response.retry_after_s) response_.set(http::field::retry_after, std::to_string(response.retry_after_s));
    response_.keep_alive(keep_alive);
    response_.body() = response.body;
    response_.prepare_payload();
    stream_.expires_after(std::chrono::milliseconds(limits_.write_timeout_ms));
    http::async_write(stream_, response_, [self = shared_from_this(), keep_alive](beast::error_code ec, size_t) {
      if (ec) return;
      if (!keep_alive) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      self->wait_for_request();
    });
  }

  beast::tcp_stream stream_;
  std::string peer_;
  const HttpLimits limits_;
  const HttpServer::Handler handler_;
  std::shared_ptr<ConnectionTable> table_;
  HttpStats& stats_;
  beast::flat_buffer buffer_{8192};
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  bool keep_alive_ = false;
  bool released_ = false;
  bool idle_expired_ = false;
  boost::asio::steady_timer idle_timer_{stream_.get_executor()};
  std::optional<std::list<IdleConnection*>::iterator> idle_at_;
  std::chrono::steady_clock::time_point request_started_;
};

}  // namespace

HttpServer::HttpServer(boost::asio::io_context& io, HttpLimits limits, Handler handler)
    : io_(io), limits_(limits), handler_(std::move(handler)), acceptor_(io) {}

bool HttpServer::listen(const std::string& address, uint16_t port, std::string& error) {
  beast::error_code ec;
  const auto ip = boost::asio::ip::make_address(address, ec);
  if (ec) {
    error = "not an IP address: " + address;
    return false;
  }
  const tcp::endpoint endpoint(ip, port);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(boost::asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(boost::asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  port_ = acceptor_.local_endpoint().port();
  accept();
  return true;
}

void HttpServer::close() {
  beast::error_code ignored;
  acceptor_.close(ignored);
}

void HttpServer::accept() {
  acceptor_.async_accept(io_, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == boost::asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
      beast::error_code peer_ec;
      const auto remote = socket.remote_endpoint(peer_ec);
      const std::string peer = peer_ec ? std::string("?") : remote.address().to_string();
      const auto known = table_->per_address.find(peer);
      const uint32_t held = known == table_->per_address.end() ? 0 : known->second;
      // Full: the connection idle the longest goes, so that holding connections open buys nothing.
      if (table_->open >= limits_.max_connections && held < limits_.max_connections_per_address &&
          !table_->idle.empty())
        table_->idle.front()->evict();
      uint32_t& from_peer = table_->per_address[peer];
      if (table_->open >= limits_.max_connections || from_peer >= limits_.max_connections_per_address) {
        if (from_peer == 0) table_->per_address.erase(peer);
        ++table_->stats.refused;
        socket.close(peer_ec);
      } else {
        ++from_peer;
        ++table_->open;
        ++table_->stats.open;
        ++table_->stats.accepted;
        socket.set_option(tcp::no_delay(true), peer_ec);
        std::make_shared<Session>(std::move(socket), peer, limits_, handler_, table_)->start();
      }
    }
    accept();
  });
}

}  // namespace rf::accounts
