#pragma once
// The relay's metrics page: a small HTTP/1.0 responder on its own thread, answering GET /metrics with
// Prometheus text read from the relay's counters. It never blocks the relay: the counters are atomics.
// Bounded: a limited number of clients at once (when full, the oldest unfinished one gives way to a
// newcomer, so idle connections cannot lock scrapers out), a request-size limit and an idle deadline.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "relay_log.h"
#include "relay_stats.h"

namespace rf::relay {

struct MetricsSettings {
  std::string bind = "127.0.0.1";
  uint16_t port = 0;            // 0: any free port
  uint32_t max_connections = 64;
  uint32_t max_request_bytes = 8192;
  uint32_t deadline_ms = 500;   // a client that has not sent its request by then is dropped
  uint32_t backlog = 1024;      // connections the kernel queues until accepted (capped by somaxconn)
};

// The page itself.
std::string format_metrics(const RelayStats& stats);

class MetricsServer {
 public:
  MetricsServer(MetricsSettings settings, const RelayStats& stats, RelayLog& log);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // Binds and starts the thread; false with `error` set when the port cannot be had.
  [[nodiscard]] bool start(std::string& error);
  uint16_t port() const { return port_; }
  void stop();

 private:
  struct Client {
    int fd = -1;
    uint64_t deadline_ms = 0;
    std::string request;
  };
  void serve();
  bool read_request(Client& c);

  MetricsSettings settings_;
  const RelayStats& stats_;
  RelayLog& log_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace rf::relay
