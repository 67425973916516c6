#pragma once
// ringfire-netsim's proxy: UDP datagrams between game clients and a relay, each client on its own
// listening port with its own two delay lines (client → relay "up", relay → client "down"). The
// relay sees each client as the proxy's upstream socket for that port, one per client, so its
// connect tokens (bound to the source address) stay valid for the whole connection.
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "delay_line.h"
#include "platform/cli/log_writer.h"

namespace rf::netsim {

struct PortConditions {
  uint16_t port = 0;  // 0: any free port (tests)
  LinkConditions up, down;
};

struct NetsimSettings {
  cli::LogLevel log_level = cli::LogLevel::info;  // standard error's entries (the report goes to standard output)
  std::string bind = "127.0.0.1";  // where clients reach the proxy
  std::string relay_host = "127.0.0.1";
  uint16_t relay_port = 7770;
  std::vector<PortConditions> ports;
  uint64_t seed = 1;
  bool verbose = false;
  uint32_t report_interval_ms = 5000;  // with verbose: counts this often
  uint32_t duration_ms = 0;            // stop after this long; 0: until asked
  uint32_t max_reads_per_turn = 1024;  // datagrams read from one socket per turn of the loop
  uint32_t socket_buffer_bytes = 1u << 20;
};

struct PortStats {
  uint16_t port = 0;
  DirectionStats up, down;
  uint64_t rebinds = 0;       // a new client source took the port over
  uint64_t send_errors = 0;   // the kernel refused a datagram
};

class NetsimProxy {
 public:
  explicit NetsimProxy(NetsimSettings settings);
  ~NetsimProxy();
  NetsimProxy(const NetsimProxy&) = delete;
  NetsimProxy& operator=(const NetsimProxy&) = delete;

  // Binds every listening port; false with `error` set when one cannot be bound.
  [[nodiscard]] bool start(std::string& error);
  // Forwards until `stop` returns true (asked between turns, at least every 20 ms) or the
  // duration runs out. `log` receives the periodic reports (with verbose).
  void run(const std::function<bool()>& stop, const std::function<void(const std::string&)>& log = {});
  // The listening ports in order (their real numbers once started).
  std::vector<uint16_t> ports() const;
  // Counts so far; safe to call from another thread while run() goes on.
  std::vector<PortStats> stats() const;
  // The counts as text, one line per port and direction.
  static std::string report(const std::vector<PortStats>& stats, double seconds);
  // Seconds since start().
  double elapsed_s() const;

 private:
  struct Port;
  void turn(uint64_t now_us, int timeout_us);
  void read_client(Port& p, uint64_t now_us);
  void read_relay(Port& p, uint64_t now_us);
  void deliver(Port& p, uint64_t now_us);
  [[nodiscard]] bool open_upstream(Port& p, std::string& error);
  uint64_t next_due_us() const;
  void publish_stats();

  NetsimSettings settings_;
  std::vector<std::unique_ptr<Port>> ports_;
  std::vector<uint8_t> buffer_;
  sockaddr_in relay_{};
  uint64_t start_us_ = 0;
  mutable std::mutex stats_mutex_;
  std::vector<PortStats> published_;
};

}  // namespace rf::netsim
