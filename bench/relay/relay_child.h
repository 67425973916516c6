#pragma once
// The relay process a load run starts: spawned with its arguments (optionally pinned to a CPU set),
// asked for its counters over its metrics page, and always stopped again.
#include <sched.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rf::bench {

class RelayChild {
 public:
  RelayChild() = default;
  ~RelayChild() { stop(); }
  RelayChild(const RelayChild&) = delete;
  RelayChild& operator=(const RelayChild&) = delete;

  // Starts `binary args...`, stderr to `log_path` (or nowhere). The child dies with this process.
  bool start(const std::string& binary, const std::vector<std::string>& args, const cpu_set_t* cpus,
             const std::string& log_path, std::string& error);
  pid_t pid() const { return pid_; }
  bool running();
  // How it ended ("running", "exit N", "signal N"), once running() has seen it go.
  std::string end_state() const { return end_; }
  // SIGTERM, then SIGKILL if it has not gone after `grace`.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  pid_t pid_ = -1;
  std::string end_ = "running";
};

// GET /metrics from 127.0.0.1:port; name (with labels) → value. Empty when it does not answer in time.
std::map<std::string, double> scrape_metrics(uint16_t port, std::chrono::milliseconds timeout);

}  // namespace rf::bench
