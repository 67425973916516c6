#include "http_server.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "http_request.h"

namespace rf::accounts {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;
using Response = http::response<http::string_body>;

// An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), spelled out so that no locale changes it.
std::string http_date(std::time_t t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[40];
  std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return out;
}

// The whole answer, in the request's HTTP version (1.0 gets "Connection: keep-alive" when it
// stays open; 1.1 gets "Connection: close" when it does not).
void build_response(Response& out, const ApiResponse& response, unsigned version, bool keep_alive) {
  out = {};
  out.version(version);
  out.result(static_cast<http::status>(response.status));
  out.set(http::field::server, "ringfire-accounts");
  out.set(http::field::date, http_date(std::time(nullptr)));
  out.set(http::field::content_type, response.content_type);
  out.set(http::field::cache_control, "no-store");
  if (response.retry_after_s) out.set(http::field::retry_after, std::to_string(response.retry_after_s));
  for (const auto& [name, value] : response.headers) out.set(name, value);
  out.keep_alive(keep_alive);
  out.body() = response.body;
  out.prepare_payload();
}

// A connection over the limits: told so, then closed. What it sent is read and dropped until it
// closes (at most a second): closing a socket with unread bytes resets it, and the client would
// see the reset instead of the answer.
class Refusal : public std::enable_shared_from_this<Refusal> {
 public:
  Refusal(tcp::socket socket, std::shared_ptr<ConnectionTable> table, const ApiResponse& answer)
      : stream_(std::move(socket)), table_(std::move(table)) {
    ++table_->refusals_in_flight;
    build_response(response_, answer, 11, false);
  }
  ~Refusal() { --table_->refusals_in_flight; }

  void start() {
    stream_.expires_after(std::chrono::seconds(1));
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      self->drain();
    });
  }

 private:
  void drain() {
    stream_.async_read_some(boost::asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (!ec && self->drained_ < 64 * 1024) self->drain();
    });
  }

  beast::tcp_stream stream_;
  std::shared_ptr<ConnectionTable> table_;
  Response response_;
  char scratch_[4096];
  size_t drained_ = 0;
};

class Session : public std::enable_shared_from_this<Session>, public IdleConnection {
 public:
  Session(tcp::socket socket, boost::asio::ip::address peer, const HttpLimits& limits, HttpServer::Handler handler,
          std::shared_ptr<ConnectionTable> table, std::shared_ptr<const TrustedProxies> trusted)
      : stream_(std::move(socket)),
        peer_ip_(peer),
        peer_(canonical_ip(peer)),
        limits_(limits),
        handler_(std::move(handler)),
        table_(std::move(table)),
        trusted_(std::move(trusted)),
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
    version_ = 11;  // until this request's header says otherwise
    head_ = false;
    parser_.emplace();
    configure_parser(*parser_, limits_.max_body_bytes, limits_.max_header_bytes);
    // Still idle for eviction until the header is whole: a header dripped byte by byte holds no more.
    stream_.expires_after(std::chrono::milliseconds(std::min(limits_.header_timeout_ms, limits_.request_timeout_ms)));
    request_started_ = std::chrono::steady_clock::now();
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (self->released_) return;
      if (ec) return self->on_read(ec);
      self->leave_idle();
      self->after_header();
    });
  }

  // The header is whole: an expectation is answered before the body is read, so that a client
  // waiting for "100 Continue" sends its body at once.
  void after_header() {
    const auto& message = parser_->get();
    version_ = message.version() == 10 ? 10 : 11;
    head_ = message.method() == http::verb::head;
    const auto expect = message.find(http::field::expect);
    const bool expects = expect != message.end() && message.version() >= 11;
    if (expects && !beast::iequals(expect->value(), "100-continue")) {
      ++stats_.malformed;
      return write(AccountApi::error(417, "expectation_failed", "only \"Expect: 100-continue\" is understood"), false);
    }
    if (parser_->is_done()) return on_read({});
    const auto spent = std::chrono::steady_clock::now() - request_started_;
    stream_.expires_after(std::chrono::milliseconds(limits_.request_timeout_ms) - spent);
    if (!expects) return read_body();
    interim_ = http::response<http::empty_body>(http::status::continue_, 11);
    http::async_write(stream_, interim_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec || self->released_) return;
      self->read_body();
    });
  }

  void read_body() {
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->on_read(ec);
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
    request.peer = client_address(peer_ip_, forwarding_headers(message), *trusted_);
    keep_alive_ = message.keep_alive();
    handler_(request, [self = shared_from_this()](ApiResponse response) { self->write(response, self->keep_alive_); });
  }

  void write(const ApiResponse& response, bool keep_alive) {
    build_response(response_, response, version_, keep_alive);
    stream_.expires_after(std::chrono::milliseconds(limits_.write_timeout_ms));
    auto written = [self = shared_from_this(), keep_alive](beast::error_code ec, size_t) {
      if (ec) return;
      if (!keep_alive) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      self->wait_for_request();
    };
    // HEAD: the header GET would have sent, its Content-Length included, and no body.
    serializer_.emplace(response_);
    if (head_) return http::async_write_header(stream_, *serializer_, std::move(written));
    http::async_write(stream_, *serializer_, std::move(written));
  }

  beast::tcp_stream stream_;
  boost::asio::ip::address peer_ip_;
  std::string peer_;  // the connection's own address, for the per-address count
  const HttpLimits limits_;
  const HttpServer::Handler handler_;
  std::shared_ptr<ConnectionTable> table_;
  std::shared_ptr<const TrustedProxies> trusted_;
  HttpStats& stats_;
  beast::flat_buffer buffer_{8192};
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::empty_body> interim_;
  Response response_;
  std::optional<http::response_serializer<http::string_body>> serializer_;
  bool keep_alive_ = false;
  unsigned version_ = 11;
  bool head_ = false;
  bool released_ = false;
  bool idle_expired_ = false;
  boost::asio::steady_timer idle_timer_{stream_.get_executor()};
  std::optional<std::list<IdleConnection*>::iterator> idle_at_;
  std::chrono::steady_clock::time_point request_started_;
};

}  // namespace

HttpServer::HttpServer(boost::asio::io_context& io, HttpLimits limits, Handler handler, TrustedProxies trusted)
    : io_(io),
      limits_(limits),
      handler_(std::move(handler)),
      trusted_(std::make_shared<const TrustedProxies>(std::move(trusted))),
      acceptor_(io) {}

bool HttpServer::listen(const std::string& address, uint16_t port, std::string& error) {
  beast::error_code ec;
  const auto ip = boost::asio::ip::make_address(address, ec);
  if (ec) {
    error = "not an IP address: " + address;
    return false;
  }
  const tcp::endpoint endpoint(ip, port);
  acceptor_.open(endpoint.protocol(), ec);
  // Each step runs only if those before it succeeded, so ec keeps the first failure for the
  // message.
  if (!ec) acceptor_.set_option(boost::asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(boost::asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  // Asks the socket for its port, so a configured port of 0 yields the one the system picked.
  port_ = acceptor_.local_endpoint().port();
  accept();
  return true;
}

// Stops accepting only; sessions already open carry on.
void HttpServer::close() {
  beast::error_code ignored;
  acceptor_.close(ignored);
}

void HttpServer::accept() {
  acceptor_.async_accept(io_, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == boost::asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) admit(std::move(socket));
    accept();
  });
}

void HttpServer::admit(tcp::socket socket) {
  beast::error_code peer_ec;
  const auto remote = socket.remote_endpoint(peer_ec);
  if (peer_ec) return;  // gone before it was looked at
  const std::string peer = canonical_ip(remote.address());
  // A proxy carries many players: only the total bounds it.
  const uint32_t cap =
      trusted_->contains(remote.address()) ? limits_.max_connections : limits_.max_connections_per_address;
  const auto known = table_->per_address.find(peer);
  const uint32_t held = known == table_->per_address.end() ? 0 : known->second;
  // Full: the connection idle the longest goes, so that holding connections open buys nothing.
  if (table_->open >= limits_.max_connections && held < cap && !table_->idle.empty()) table_->idle.front()->evict();
  if (table_->open >= limits_.max_connections || held >= cap) {
    ++table_->stats.refused;
    if (table_->refusals_in_flight >= limits_.max_refusals_in_flight) return;  // the socket closes unanswered
    ApiResponse answer = held >= cap
                             ? AccountApi::error(503, "too_many_connections",
                                                 "too many connections from this address; try again shortly")
                             : AccountApi::error(503, "busy", "the service is full; try again shortly");
    answer.retry_after_s = 1;
    return std::make_shared<Refusal>(std::move(socket), table_, answer)->start();
  }
  ++table_->per_address[peer];
  ++table_->open;
  ++table_->stats.open;
  ++table_->stats.accepted;
  socket.set_option(tcp::no_delay(true), peer_ec);
  std::make_shared<Session>(std::move(socket), remote.address(), limits_, handler_, table_, trusted_)->start();
}

}  // namespace rf::accounts
