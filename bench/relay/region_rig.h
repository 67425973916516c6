#pragma once
// What `ringfire-relay-bench --nodes N` stands up: a redis-server on a free loopback port (nothing on
// disk) as the region's directory, a shared secret in a temporary file, and N relay nodes, each
// pinned to its own CPU, that have all seen each other in the directory before the load starts.
#include <sched.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "proc_stats.h"
#include "relay_child.h"

namespace rf::bench {

struct RigNode {
  uint16_t port = 0, metrics_port = 0;
  std::unique_ptr<RelayChild> process;
};

class RegionRig {
 public:
  ~RegionRig();
  // `base_args(port, metrics_port)` gives each node's own arguments; the region's are added here.
  template <class BaseArgs>
  bool start(uint32_t nodes, const std::string& relay_bin, const std::string& redis_bin, const std::vector<int>& cpus,
             const std::string& log_prefix, BaseArgs base_args, std::string& error);
  std::vector<RigNode>& nodes() { return nodes_; }
  pid_t redis_pid() const { return redis_ ? redis_->pid() : -1; }
  uint16_t redis_port() const { return redis_port_; }
  void stop();

 private:
  bool start_redis(const std::string& redis_bin, std::string& error);
  bool start_node(RigNode& node, const std::string& relay_bin, std::vector<std::string> args, int cpu,
                  const std::string& log, std::string& error);
  bool wait_for_region(std::string& error);

  std::unique_ptr<RelayChild> redis_;
  uint16_t redis_port_ = 0;
  std::string secret_file_;
  std::vector<RigNode> nodes_;
};

// The CPUs of a cpu list ("2-5" → 2 3 4 5); empty when malformed.
std::vector<int> cpu_list(const std::string& text);
// Commands Redis has processed so far (INFO stats); -1 when it does not answer.
double redis_commands_processed(uint16_t port);

template <class BaseArgs>
bool RegionRig::start(uint32_t count, const std::string& relay_bin, const std::string& redis_bin,
                      const std::vector<int>& cpus, const std::string& log_prefix, BaseArgs base_args,
                      std::string& error) {
  if (!start_redis(redis_bin, error)) return false;
  nodes_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    RigNode& node = nodes_[i];
    node.port = free_loopback_port(SOCK_DGRAM);
    node.metrics_port = free_loopback_port(SOCK_STREAM);
    std::vector<std::string> args = base_args(node.port, node.metrics_port);
    args.insert(args.end(), {"--redis", "127.0.0.1:" + std::to_string(redis_port_), "--region", "bench",
                             "--region-secret-file", secret_file_, "--public-address",
                             "127.0.0.1:" + std::to_string(node.port)});
    const std::string log = log_prefix.empty() ? std::string() : log_prefix + "." + std::to_string(i);
    if (!start_node(node, relay_bin, args, cpus.empty() ? -1 : cpus[i % cpus.size()], log, error)) return false;
  }
  return wait_for_region(error);
}

}  // namespace rf::bench
