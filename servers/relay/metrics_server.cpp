#include "metrics_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace rf::relay {
namespace {

uint64_t steady_ms() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void header(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n# TYPE ").append(name).append(" ");
  out.append(type).append("\n");
}

void sample(std::string& out, std::string_view name, std::string_view labels, const std::string& value) {
  out.append(name).append(labels).append(" ").append(value).append("\n");
}

void metric(std::string& out, std::string_view name, std::string_view type, std::string_view help, uint64_t value) {
  header(out, name, type, help);
  sample(out, name, "", std::to_string(value));
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string respond(std::string_view request, const RelayStats& stats) {
  const auto line_end = request.find("\r\n");
  const std::string_view line = request.substr(0, line_end);
  std::string status, body, type = "text/plain; charset=utf-8";
  if (line.rfind("GET ", 0) != 0) {
    status = "405 Method Not Allowed";
    body = "only GET\n";
  } else if (line.rfind("GET /metrics ", 0) == 0 || line.rfind("GET / ", 0) == 0) {
    status = "200 OK";
    body = format_metrics(stats);
    type = "text/plain; version=0.0.4; charset=utf-8";
  } else {
    status = "404 Not Found";
    body = "try /metrics\n";
  }
  return "HTTP/1.0 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

void send_all(int fd, const std::string& data) {
  size_t sent = 0;
  // The socket is non-blocking: what does not fit at once is dropped with the connection.
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

std::string format_metrics(const RelayStats& s) {
  std::string out;
  metric(out, "ringfire_relay_peers", "gauge", "Connected clients.", s.peers.get());
  metric(out, "ringfire_relay_rooms", "gauge", "Open rooms.", s.rooms.get());
  metric(out, "ringfire_relay_packets_in_total", "counter", "Packets received from clients.", s.packets_in.get());
  metric(out, "ringfire_relay_bytes_in_total", "counter", "Packet bytes received from clients.", s.bytes_in.get());
  metric(out, "ringfire_relay_messages_in_total", "counter", "Messages received and handled.", s.messages_in.get());
  metric(out, "ringfire_relay_messages_out_total", "counter", "Messages queued to clients.", s.messages_out.get());
  metric(out, "ringfire_relay_bytes_out_total", "counter", "Message bytes queued to clients.", s.bytes_out.get());
  metric(out, "ringfire_relay_packets_out_total", "counter", "Packets sent to clients.", s.packets_out.get());
  header(out, "ringfire_relay_dropped_total", "counter", "Input dropped, by reason.");
  sample(out, "ringfire_relay_dropped_total", "{reason=\"oversized\"}", std::to_string(s.dropped_oversized.get()));
  sample(out, "ringfire_relay_dropped_total", "{reason=\"malformed\"}", std::to_string(s.dropped_malformed.get()));
  sample(out, "ringfire_relay_dropped_total", "{reason=\"rate\"}", std::to_string(s.dropped_rate.get()));
  sample(out, "ringfire_relay_dropped_total", "{reason=\"refused\"}", std::to_string(s.dropped_refused.get()));
  sample(out, "ringfire_relay_dropped_total", "{reason=\"call_unknown\"}", std::to_string(s.dropped_call_unknown.get()));
  sample(out, "ringfire_relay_dropped_total", "{reason=\"call_sender\"}", std::to_string(s.dropped_call_sender.get()));
  sample(out, "ringfire_relay_dropped_total", "{reason=\"call_args\"}", std::to_string(s.dropped_call_args.get()));
  sample(out, "ringfire_relay_dropped_total", "{reason=\"call_rate\"}", std::to_string(s.dropped_call_rate.get()));
  metric(out, "ringfire_relay_kicks_total", "counter", "Connections closed by the relay.", s.kicks.get());
  sample(out, "ringfire_relay_dropped_total", "{reason=\"garbage\"}", std::to_string(s.dropped_garbage.get()));
  sample(out, "ringfire_relay_dropped_total", "{reason=\"budget\"}", std::to_string(s.dropped_budget.get()));
  sample(out, "ringfire_relay_dropped_total", "{reason=\"join_rate\"}", std::to_string(s.dropped_join_rate.get()));
  sample(out, "ringfire_relay_dropped_total", "{reason=\"shed\"}", std::to_string(s.dropped_shed.get()));
  header(out, "ringfire_relay_kicks_by_cause_total", "counter", "Connections closed by the relay for a budget, by cause.");
  sample(out, "ringfire_relay_kicks_by_cause_total", "{cause=\"behind\"}", std::to_string(s.kicks_behind.get()));
  sample(out, "ringfire_relay_kicks_by_cause_total", "{cause=\"stalled\"}", std::to_string(s.kicks_stalled.get()));
  header(out, "ringfire_relay_connects_total", "counter", "Connect-token requests and connects, by state.");
  sample(out, "ringfire_relay_connects_total", "{state=\"token_request\"}", std::to_string(s.token_requests.get()));
  sample(out, "ringfire_relay_connects_total", "{state=\"token_valid\"}", std::to_string(s.tokens_valid.get()));
  sample(out, "ringfire_relay_connects_total", "{state=\"token_invalid\"}", std::to_string(s.tokens_invalid.get()));
  sample(out, "ringfire_relay_connects_total", "{state=\"token_expired\"}", std::to_string(s.tokens_expired.get()));
  sample(out, "ringfire_relay_connects_total", "{state=\"admitted\"}", std::to_string(s.connects_admitted.get()));
  sample(out, "ringfire_relay_connects_total", "{state=\"refused_rate\"}", std::to_string(s.connects_refused.get()));
  sample(out, "ringfire_relay_connects_total", "{state=\"refused_address\"}",
         std::to_string(s.connects_over_address.get()));
  sample(out, "ringfire_relay_connects_total", "{state=\"refused_network\"}",
         std::to_string(s.connects_over_network.get()));
  sample(out, "ringfire_relay_connects_total", "{state=\"refused_full\"}", std::to_string(s.connects_full.get()));
  sample(out, "ringfire_relay_connects_total", "{state=\"evicted\"}", std::to_string(s.connects_evicted.get()));
  metric(out, "ringfire_relay_kicks_not_entered_total", "counter",
         "Connections closed for not entering the lobby or a room in time.", s.kicks_not_entered.get());
  metric(out, "ringfire_relay_dropped_empty_total", "counter", "Zero-length datagrams dropped.", s.dropped_empty.get());
  metric(out, "ringfire_relay_connect_sources", "gauge", "Source addresses whose connect rate is tracked.",
         s.connect_sources.get());
  metric(out, "ringfire_relay_sockets", "gauge", "UDP sockets sharing the relay's port.", s.sockets.get());
  metric(out, "ringfire_relay_cached_bytes", "gauge", "Bytes of cached objects in all rooms.", s.cached_bytes.get());
  metric(out, "ringfire_relay_queued_bytes", "gauge", "Bytes waiting to go out to clients.", s.queued_bytes.get());
  metric(out, "ringfire_relay_queued_bytes_peak", "gauge", "Most bytes that ever waited to go out at once.",
         s.queued_bytes_peak.get());
  metric(out, "ringfire_relay_half_open_reset_total", "counter", "Abandoned handshakes cleared.",
         s.half_open_reset.get());
  metric(out, "ringfire_relay_service_errors_total", "counter", "Transport errors survived.", s.service_errors.get());
  metric(out, "ringfire_relay_flush_wait_ms", "gauge", "Current bundling wait of outgoing messages.",
         s.flush_wait_ms.get());
  metric(out, "ringfire_relay_loop_turns_total", "counter", "Turns of the service loop.", s.loop_turns.get());
  metric(out, "ringfire_relay_service_calls_total", "counter", "Transport service calls.", s.service_calls.get());
  metric(out, "ringfire_relay_region_directory_up", "gauge", "1 while the region's directory answers.",
         s.region_directory_up.get());
  metric(out, "ringfire_relay_region_directory_errors_total", "counter", "Directory calls that failed.",
         s.region_directory_errors.get());
  metric(out, "ringfire_relay_region_directory_dropped_total", "counter", "Directory requests dropped (queue full).",
         s.region_directory_dropped.get());
  metric(out, "ringfire_relay_region_nodes", "gauge", "Live nodes in the region.", s.region_nodes.get());
  metric(out, "ringfire_relay_region_remote_rooms", "gauge", "Rooms listed on other nodes.", s.region_rooms.get());
  metric(out, "ringfire_relay_region_hand_overs_total", "counter", "Clients sent to another node.",
         s.region_hand_overs.get());
  header(out, "ringfire_relay_region_tickets_total", "counter", "Hand-over tickets shown here, by outcome.");
  sample(out, "ringfire_relay_region_tickets_total", "{outcome=\"redeemed\"}", std::to_string(s.region_tickets_redeemed.get()));
  sample(out, "ringfire_relay_region_tickets_total", "{outcome=\"refused\"}", std::to_string(s.region_tickets_refused.get()));
  header(out, "ringfire_relay_region_names_total", "counter", "Room names checked against the region, by outcome.");
  sample(out, "ringfire_relay_region_names_total", "{outcome=\"taken\"}", std::to_string(s.region_names_taken.get()));
  sample(out, "ringfire_relay_region_names_total", "{outcome=\"unchecked\"}", std::to_string(s.region_unchecked_names.get()));
  header(out, "ringfire_relay_cpu_seconds_total", "counter", "CPU time of the relay process.");
  sample(out, "ringfire_relay_cpu_seconds_total", "", std::to_string(process_cpu_seconds()));
  return out;
}

MetricsServer::MetricsServer(MetricsSettings settings, const RelayStats& stats, RelayLog& log)
    : settings_(std::move(settings)), stats_(stats), log_(log) {}

MetricsServer::~MetricsServer() { stop(); }

bool MetricsServer::start(std::string& error) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    error = "metrics: no socket";
    return false;
  }
  const int yes = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(settings_.port);
  if (inet_pton(AF_INET, settings_.bind.c_str(), &address.sin_addr) != 1 ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, static_cast<int>(settings_.backlog)) != 0) {
    error = "metrics: cannot listen on " + settings_.bind + ":" + std::to_string(settings_.port);
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  socklen_t length = sizeof address;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
  log_.warn("metrics page on http://", settings_.bind, ":", port_, "/metrics");
  return true;
}

void MetricsServer::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

bool MetricsServer::read_request(Client& c) {
  // True when the client is done with: answered, refused, or gone.
  char buffer[2048];
  const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
  if (n < 0) return false;
  c.request.append(buffer, static_cast<size_t>(n));
  if (c.request.find("\r\n\r\n") != std::string::npos) {
    send_all(c.fd, respond(c.request, stats_));
    return true;
  }
  if (c.request.size() > settings_.max_request_bytes) {
    send_all(c.fd, "HTTP/1.0 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n\r\n");
    return true;
  }
  return false;
}

void MetricsServer::serve() {
  std::vector<Client> clients;
  std::vector<pollfd> fds;
  while (!stopping_) {
    fds.assign(1, pollfd{listen_fd_, POLLIN, 0});
    for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 100);
    const uint64_t now = steady_ms();
    // Those already waiting are read first, so that a storm of new connections cannot push out a
    // scraper whose request has arrived.
    for (size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      const bool done = now >= c.deadline_ms || ((fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) && read_request(c));
      if (done) {
        ::close(c.fd);
        c.fd = -1;
      }
    }
    std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    for (int accepted = 0; (fds[0].revents & POLLIN) && accepted < 4096; ++accepted) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      Client c{fd, now + settings_.deadline_ms, {}};
      // A real scraper asks at once: its request is usually here by the time it is accepted, and
      // it is answered without taking a place.
      if (read_request(c)) {
        ::close(fd);
        continue;
      }
      if (clients.size() >= settings_.max_connections) {
        // Full of clients that have not finished asking: the oldest gives way (after a last look
        // for its request), so that idle connections can never lock a scraper out.
        read_request(clients.front());
        ::close(clients.front().fd);
        clients.erase(clients.begin());
      }
      clients.push_back(std::move(c));
    }
  }
  for (const Client& c : clients) ::close(c.fd);
}

}  // namespace rf::relay
