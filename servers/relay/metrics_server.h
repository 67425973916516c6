#pragma once
// The relay's metrics page: GET /metrics over HTTP on Boost.Beast, on its own thread and
// io_context, answering with Prometheus text read from the relay's counters. It never blocks the
// relay: the counters are atomics. Bounded: a limited number of clients at once (when full, the
// oldest unfinished one gives way to a newcomer, so idle connections cannot lock scrapers out), a
// request-size limit and a deadline per connection. One answer per connection.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "metrics_writer.h"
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

// The page itself; `loop_turns` (the relay's turn times) may be null.
std::string format_metrics(const RelayStats& stats, const server::Histogram* loop_turns = nullptr);

class MetricsServer {
 public:
  MetricsServer(MetricsSettings settings, const RelayStats& stats, RelayLog& log,
                const server::Histogram* loop_turns = nullptr);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // Binds and starts the thread; false with `error` set when the port cannot be had.
  [[nodiscard]] bool start(std::string& error);
  uint16_t port() const { return port_; }
  void stop();

 private:
  struct Service;

  MetricsSettings settings_;
  const RelayStats& stats_;
  RelayLog& log_;
  const server::Histogram* loop_turns_;
  std::unique_ptr<Service> service_;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace rf::relay
