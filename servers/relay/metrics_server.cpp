#include "metrics_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <list>
#include <optional>
#include <sstream>

namespace rf::relay {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

using server::MetricType;

void counter(server::MetricsWriter& page, std::string_view name, std::string_view help, uint64_t value,
             const server::Labels& labels = {}) {
  page.add(name, MetricType::counter, help, double(value), labels);
}

void gauge(server::MetricsWriter& page, std::string_view name, std::string_view help, double value) {
  page.add(name, MetricType::gauge, help, value);
}

void add_traffic(server::MetricsWriter& page, const RelayStats& s) {
  gauge(page, "ringfire_relay_peers", "Connected clients.", double(s.peers.get()));
  gauge(page, "ringfire_relay_rooms", "Open rooms.", double(s.rooms.get()));
  counter(page, "ringfire_relay_packets_in_total", "Packets received from clients.", s.packets_in.get());
  counter(page, "ringfire_relay_bytes_in_total", "Packet bytes received from clients.", s.bytes_in.get());
  counter(page, "ringfire_relay_messages_in_total", "Messages received and handled.", s.messages_in.get());
  counter(page, "ringfire_relay_messages_out_total", "Messages queued to clients.", s.messages_out.get());
  counter(page, "ringfire_relay_bytes_out_total", "Message bytes queued to clients.", s.bytes_out.get());
  counter(page, "ringfire_relay_packets_out_total", "Packets sent to clients.", s.packets_out.get());
}

void add_drops(server::MetricsWriter& page, const RelayStats& s) {
  const std::pair<const char*, uint64_t> reasons[] = {
      {"oversized", s.dropped_oversized.get()},       {"malformed", s.dropped_malformed.get()},
      {"rate", s.dropped_rate.get()},                 {"refused", s.dropped_refused.get()},
      {"call_unknown", s.dropped_call_unknown.get()}, {"call_sender", s.dropped_call_sender.get()},
      {"call_args", s.dropped_call_args.get()},       {"call_rate", s.dropped_call_rate.get()},
      {"garbage", s.dropped_garbage.get()},           {"budget", s.dropped_budget.get()},
      {"join_rate", s.dropped_join_rate.get()},       {"shed", s.dropped_shed.get()}};
  for (const auto& [reason, value] : reasons)
    counter(page, "ringfire_relay_dropped_total", "Input dropped, by reason.", value, {{"reason", reason}});
  counter(page, "ringfire_relay_dropped_empty_total", "Zero-length datagrams dropped.", s.dropped_empty.get());
}

void add_connects(server::MetricsWriter& page, const RelayStats& s) {
  counter(page, "ringfire_relay_kicks_total", "Connections closed by the relay.", s.kicks.get());
  for (const auto& [cause, value] : {std::pair{"behind", s.kicks_behind.get()}, {"stalled", s.kicks_stalled.get()}})
    counter(page, "ringfire_relay_kicks_by_cause_total", "Connections closed by the relay for a budget, by cause.",
            value, {{"cause", cause}});
  counter(page, "ringfire_relay_kicks_not_entered_total",
          "Connections closed for not entering the lobby or a room in time.", s.kicks_not_entered.get());
  const std::pair<const char*, uint64_t> states[] = {
      {"token_request", s.token_requests.get()},         {"token_valid", s.tokens_valid.get()},
      {"token_invalid", s.tokens_invalid.get()},         {"token_expired", s.tokens_expired.get()},
      {"admitted", s.connects_admitted.get()},           {"refused_rate", s.connects_refused.get()},
      {"refused_address", s.connects_over_address.get()}, {"refused_network", s.connects_over_network.get()},
      {"refused_full", s.connects_full.get()},           {"evicted", s.connects_evicted.get()}};
  for (const auto& [state, value] : states)
    counter(page, "ringfire_relay_connects_total", "Connect-token requests and connects, by state.", value,
            {{"state", state}});
  gauge(page, "ringfire_relay_connect_sources", "Source addresses whose connect rate is tracked.",
        double(s.connect_sources.get()));
  counter(page, "ringfire_relay_half_open_reset_total", "Abandoned handshakes cleared.", s.half_open_reset.get());
}

void add_loop(server::MetricsWriter& page, const RelayStats& s, const server::Histogram* loop_turns) {
  gauge(page, "ringfire_relay_sockets", "UDP sockets sharing the relay's port.", double(s.sockets.get()));
  gauge(page, "ringfire_relay_cached_bytes", "Bytes of cached objects in all rooms.", double(s.cached_bytes.get()));
  gauge(page, "ringfire_relay_queued_bytes", "Bytes waiting to go out to clients.", double(s.queued_bytes.get()));
  gauge(page, "ringfire_relay_queued_peak_bytes", "Most bytes that ever waited to go out at once.",
        double(s.queued_bytes_peak.get()));
  counter(page, "ringfire_relay_service_errors_total", "Transport errors survived.", s.service_errors.get());
  gauge(page, "ringfire_relay_flush_wait_seconds", "Current bundling wait of outgoing messages.",
        double(s.flush_wait_ms.get()) / 1000.0);
  counter(page, "ringfire_relay_loop_turns_total", "Turns of the service loop.", s.loop_turns.get());
  if (loop_turns)
    page.add("ringfire_relay_loop_turn_seconds", "Work in one turn of the service loop, its wait for traffic left out.",
             loop_turns->snapshot());
  counter(page, "ringfire_relay_service_calls_total", "Transport service calls.", s.service_calls.get());
}

void add_region(server::MetricsWriter& page, const RelayStats& s) {
  gauge(page, "ringfire_relay_region_directory_up", "1 while the region's directory answers.",
        double(s.region_directory_up.get()));
  counter(page, "ringfire_relay_region_directory_errors_total", "Directory calls that failed.",
          s.region_directory_errors.get());
  counter(page, "ringfire_relay_region_directory_dropped_total", "Directory requests dropped (queue full).",
          s.region_directory_dropped.get());
  gauge(page, "ringfire_relay_region_nodes", "Live nodes in the region.", double(s.region_nodes.get()));
  gauge(page, "ringfire_relay_region_remote_rooms", "Rooms listed on other nodes.", double(s.region_rooms.get()));
  counter(page, "ringfire_relay_region_hand_overs_total", "Clients sent to another node.", s.region_hand_overs.get());
  for (const auto& [outcome, value] :
       {std::pair{"redeemed", s.region_tickets_redeemed.get()}, {"refused", s.region_tickets_refused.get()}})
    counter(page, "ringfire_relay_region_tickets_total", "Hand-over tickets shown here, by outcome.", value,
            {{"outcome", outcome}});
  for (const auto& [outcome, value] :
       {std::pair{"taken", s.region_names_taken.get()}, {"unchecked", s.region_unchecked_names.get()}})
    counter(page, "ringfire_relay_region_names_total", "Room names checked against the region, by outcome.", value,
            {{"outcome", outcome}});
}

void add_websocket(server::MetricsWriter& page, const RelayStats& s) {
  gauge(page, "ringfire_relay_ws_connections", "WebSocket clients past the upgrade.", double(s.ws_connections.get()));
  gauge(page, "ringfire_relay_ws_handshakes", "WebSocket connections still in their upgrade.",
        double(s.ws_handshakes.get()));
  const std::pair<const char*, uint64_t> states[] = {
      {"accepted", s.ws_accepted.get()},           {"refused_full", s.ws_refused_full.get()},
      {"refused_rate", s.ws_refused_rate.get()},   {"refused_address", s.ws_refused_address.get()},
      {"refused_origin", s.ws_refused_origin.get()}, {"bad_request", s.ws_bad_requests.get()},
      {"handshake_timeout", s.ws_handshake_timeouts.get()}};
  for (const auto& [state, value] : states)
    counter(page, "ringfire_relay_ws_connects_total", "WebSocket connections and upgrades, by outcome.", value,
            {{"state", state}});
  const std::pair<const char*, uint64_t> reasons[] = {
      {"text", s.ws_closed_text.get()},         {"oversized", s.ws_closed_oversized.get()},
      {"protocol", s.ws_closed_protocol.get()}, {"control_flood", s.ws_closed_control_flood.get()},
      {"idle", s.ws_closed_idle.get()},         {"client", s.ws_closed_by_client.get()}};
  for (const auto& [reason, value] : reasons)
    counter(page, "ringfire_relay_ws_closed_total", "WebSocket connections ended other than by a kick, by reason.",
            value, {{"reason", reason}});
}

}  // namespace

std::string format_metrics(const RelayStats& s, const server::Histogram* loop_turns) {
  server::MetricsWriter page;
  add_traffic(page, s);
  add_drops(page, s);
  add_connects(page, s);
  add_loop(page, s, loop_turns);
  add_region(page, s);
  add_websocket(page, s);
  server::add_process_metrics(page);
  server::add_build_info(page, "ringfire_relay");
  return page.text();
}

namespace {

using Request = http::request<http::empty_body>;
using Response = http::response<http::string_body>;

Response make_response(http::status status, std::string body, unsigned version) {
  Response r;
  r.result(status);
  r.version(version == 10 ? 10 : 11);
  r.set(http::field::content_type,
        status == http::status::ok ? "text/plain; version=0.0.4; charset=utf-8" : "text/plain; charset=utf-8");
  if (status == http::status::method_not_allowed) r.set(http::field::allow, "GET");
  r.keep_alive(false);
  r.body() = std::move(body);
  r.prepare_payload();
  return r;
}

// The answer to a parsed request, or to a parse that failed with `ec` (nothing: just close).
std::optional<Response> respond(boost::system::error_code ec, const Request& request,
                                const std::function<std::string()>& page) {
  if (ec == http::error::header_limit || ec == http::error::body_limit)
    return make_response(http::status::request_header_fields_too_large, "request too large\n", 10);
  if (ec) return std::nullopt;
  const auto target = request.target();
  if (request.method() != http::verb::get)
    return make_response(http::status::method_not_allowed, "only GET\n", request.version());
  if (target != "/metrics" && target != "/")
    return make_response(http::status::not_found, "try /metrics\n", request.version());
  return make_response(http::status::ok, page(), request.version());
}

// Writes the whole answer at once on a non-blocking socket: a page fits its send buffer, and what
// does not is dropped with the connection.
void send_now(int fd, const Response& response) {
  std::ostringstream text;
  text << response;
  const std::string out = text.str();
  [[maybe_unused]] const ssize_t sent = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

// The io_context, the acceptor and the connections not yet answered (oldest first), all touched
// on the page's own thread only.
struct MetricsServer::Service {
  class Session;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::list<std::shared_ptr<Session>> open;
  MetricsSettings settings;
  std::function<std::string()> page;

  asio::steady_timer sweep{io};
  bool stopping = false;

  void accept();
  // True when the connection is done with: its request was already here and is answered, or it
  // is gone. The caller closes it.
  bool answer_at_once(int fd);
  void admit(tcp::socket socket);
  // Every 50 ms: closes the connections past their deadline (a request not asked, or a page not
  // taken, in time).
  void sweep_due();
};

class MetricsServer::Service::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Service& service, tcp::socket socket) : service_(service), socket_(std::move(socket)) {}

  // Sessions are listed in the order they came, so the sweep stops at the first not yet due.
  std::chrono::steady_clock::time_point deadline;

  void start(std::list<std::shared_ptr<Session>>::iterator self) {
    self_ = self;
    parser_.header_limit(service_.settings.max_request_bytes);
    parser_.body_limit(service_.settings.max_request_bytes);
    parser_.eager(true);
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(service_.settings.deadline_ms);
    // Nothing had arrived when it was accepted (answer_at_once looked): wait for it.
    wait_for_request();
  }

  // A newcomer needs the place: a last look for the request first, answered at once if whole.
  void give_way() {
    if (done_) return;
    if (answering_) return finish();
    boost::system::error_code ec;
    pull(ec);
    if (ec == asio::error::would_block) return finish();
    immediate_ = true;
    on_read(ec);
  }

  // Closes the connection (a newcomer needs the place, the deadline passed, or it is answered).
  void finish() {
    if (done_) return;
    done_ = true;
    boost::system::error_code ignored;
    socket_.close(ignored);
    service_.open.erase(self_);
  }

 private:
  // Readiness only: no buffer is held by a pending read, so give_way() may read too.
  void wait_for_request() {
    socket_.async_wait(tcp::socket::wait_read, [me = shared_from_this()](boost::system::error_code ec) {
      if (me->done_) return;
      if (ec) return me->finish();
      me->pull(ec);
      if (ec == asio::error::would_block) return me->wait_for_request();
      me->on_read(ec);
    });
  }

  // Reads what has arrived (the socket is non-blocking) into the parser: `ec` empty once the
  // request is whole, would_block while it is not.
  void pull(boost::system::error_code& ec) {
    for (;;) {
      const auto space = buffer_.prepare(4096);
      const ssize_t n = ::recv(socket_.native_handle(), space.data(), space.size(), MSG_DONTWAIT);
      if (n == 0) {
        ec = http::error::end_of_stream;
        return;
      }
      if (n < 0) {
        ec = errno == EAGAIN || errno == EWOULDBLOCK ? boost::system::error_code(asio::error::would_block)
                                                     : boost::system::error_code(errno, boost::system::system_category());
        return;
      }
      buffer_.commit(size_t(n));
      ec = {};
      buffer_.consume(parser_.put(buffer_.data(), ec));
      if (ec == http::error::need_more) continue;
      if (ec || parser_.is_done()) return;
    }
  }

  void on_read(boost::system::error_code ec) {
    if (done_) return;
    std::optional<Response> response = respond(ec, parser_.get(), service_.page);
    if (!response) return finish();
    answering_ = true;
    response_ = std::move(*response);
    if (immediate_) {
      send_now(socket_.native_handle(), response_);
      return finish();
    }
    serializer_.emplace(response_);
    http::async_write(socket_, *serializer_,
                      [me = shared_from_this()](boost::system::error_code, size_t) { me->finish(); });
  }

  Service& service_;
  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  Response response_;
  std::optional<http::response_serializer<http::string_body>> serializer_;
  std::list<std::shared_ptr<Session>>::iterator self_;
  bool done_ = false;
  bool immediate_ = false;  // answer synchronously (the session is giving way)
  bool answering_ = false;
};

void MetricsServer::Service::admit(tcp::socket socket) {
  // Full of clients that have not finished asking: the oldest gives way, so that idle connections
  // can never lock a scraper out.
  if (open.size() >= settings.max_connections && !open.empty()) {
    const auto oldest = open.front();
    oldest->give_way();
  }
  auto session = std::make_shared<Session>(*this, std::move(socket));
  open.push_back(session);
  session->start(std::prev(open.end()));
}

void MetricsServer::Service::sweep_due() {
  sweep.expires_after(std::chrono::milliseconds(50));
  sweep.async_wait([this](boost::system::error_code ec) {
    if (ec || stopping) return;
    const auto now = std::chrono::steady_clock::now();
    while (!open.empty() && open.front()->deadline <= now) {
      const auto due = open.front();
      due->finish();
    }
    sweep_due();
  });
}

bool MetricsServer::Service::answer_at_once(int fd) {
  char bytes[16384];
  const size_t limit = std::min<size_t>(sizeof bytes, settings.max_request_bytes + 1);
  const ssize_t n = ::recv(fd, bytes, limit, MSG_PEEK | MSG_DONTWAIT);
  if (n <= 0) return n == 0;  // gone already, or nothing yet
  const std::string_view seen(bytes, size_t(n));
  const auto end = seen.find("\r\n\r\n");
  if (end == std::string_view::npos && size_t(n) <= settings.max_request_bytes) return false;
  const size_t take = end == std::string_view::npos ? size_t(n) : end + 4;
  if (::recv(fd, bytes, take, MSG_DONTWAIT) != ssize_t(take)) return true;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(settings.max_request_bytes);
  parser.body_limit(settings.max_request_bytes);
  parser.eager(true);
  boost::system::error_code ec;
  parser.put(asio::buffer(bytes, take), ec);
  // The answer depends on the header alone; a body is not waited for.
  if (ec == http::error::need_more && parser.is_header_done()) ec = {};
  if (!ec && !parser.is_header_done()) ec = http::error::partial_message;
  if (const std::optional<Response> response = respond(ec, parser.get(), page)) send_now(fd, *response);
  return true;
}

void MetricsServer::Service::accept() {
  acceptor.async_wait(tcp::acceptor::wait_read, [this](boost::system::error_code ec) {
    if (ec == asio::error::operation_aborted || stopping) return;
    // Under a storm of connections the kernel's queue is drained at once, so that a scraper's
    // connect is not left waiting behind it (or dropped with the queue full). A scraper asks at
    // once: its request is usually here by the time it is accepted, and it is answered without
    // taking a place.
    for (int taken = 0; taken < 4096; ++taken) {
      const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      if (answer_at_once(fd)) {
        ::close(fd);
        continue;
      }
      tcp::socket socket(io);
      boost::system::error_code assigned;
      socket.assign(tcp::v4(), fd, assigned);
      if (assigned) {
        ::close(fd);
        continue;
      }
      admit(std::move(socket));
    }
    accept();
  });
}

MetricsServer::MetricsServer(MetricsSettings settings, const RelayStats& stats, RelayLog& log,
                             const server::Histogram* loop_turns)
    : settings_(std::move(settings)), stats_(stats), log_(log), loop_turns_(loop_turns) {}

MetricsServer::~MetricsServer() { stop(); }

bool MetricsServer::start(std::string& error) {
  service_ = std::make_unique<Service>();
  service_->settings = settings_;
  service_->page = [this] { return format_metrics(stats_, loop_turns_); };
  boost::system::error_code ec;
  const auto address = asio::ip::make_address_v4(settings_.bind, ec);
  tcp::acceptor& acceptor = service_->acceptor;
  if (!ec) acceptor.open(tcp::v4(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind({address, settings_.port}, ec);
  if (!ec) acceptor.listen(static_cast<int>(settings_.backlog), ec);
  if (!ec) acceptor.non_blocking(true, ec);
  if (ec) {
    error = "metrics: cannot listen on " + settings_.bind + ":" + std::to_string(settings_.port) + " (" +
            ec.message() + ")";
    service_.reset();
    return false;
  }
  port_ = acceptor.local_endpoint().port();
  service_->accept();
  service_->sweep_due();
  thread_ = std::thread([service = service_.get()] { service->io.run(); });
  log_.status("metrics page on http://", settings_.bind, ":", port_, "/metrics");
  return true;
}

void MetricsServer::stop() {
  if (!service_) return;
  asio::post(service_->io, [service = service_.get()] {
    boost::system::error_code ignored;
    service->stopping = true;
    service->acceptor.close(ignored);
    service->sweep.cancel();
    while (!service->open.empty()) {
      const auto session = service->open.front();
      session->finish();
    }
  });
  if (thread_.joinable()) thread_.join();
  service_.reset();
}

}  // namespace rf::relay
