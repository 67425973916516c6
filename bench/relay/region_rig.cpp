/*
 * Starts and stops the processes of a region and decides when it is ready for load. Redis must
 * answer and the secret file must exist before the nodes start, because their arguments name both.
 * Readiness is then read from the nodes' own metrics. A failed step returns false with the reason
 * in error and leaves what already runs to stop(), which the destructor also calls.
 */
#include "region_rig.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace rf::bench {
namespace {

using Clock = std::chrono::steady_clock;

// One request, the whole answer (Redis closes nothing: read until the reply is complete or time is up).
std::string redis_request(uint16_t port, const std::string& request, std::chrono::milliseconds timeout) {
  // An empty result covers a failed socket, connection or send as well as silence until the
  // deadline.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  // MSG_NOSIGNAL turns a connection closed by the other side into a failed send instead of a
  // SIGPIPE that would end the process.
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    const auto deadline = Clock::now() + timeout;
    char buffer[4096];
    while (Clock::now() < deadline) {
      // Waiting in 50 ms slices lets the loop recheck the deadline while nothing arrives.
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        if (!reply.empty()) break;  // a pause after data: the reply is in
        continue;
      }
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reply.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return reply;
}

}  // namespace

// The result is ascending and free of duplicates whatever the order of the text: "5,2-3,3" gives 2
// 3 5. Nodes are pinned by position in this list.
std::vector<int> cpu_list(const std::string& text) {
  cpu_set_t set;
  std::vector<int> out;
  if (!parse_cpu_list(text, set)) return out;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) out.push_back(c);
  return out;
}

double redis_commands_processed(uint16_t port) {
  const std::string reply = redis_request(port, "INFO stats\r\n", std::chrono::milliseconds(500));
  const std::string key = "total_commands_processed:";
  const auto at = reply.find(key);
  // strtod stops at the line end after the number, so the rest of the reply does not matter.
  return at == std::string::npos ? -1 : std::strtod(reply.c_str() + at + key.size(), nullptr);
}

RegionRig::~RegionRig() { stop(); }

// Nodes go before Redis, so they are not left running without their directory. Clearing the file
// name keeps a second call from removing the file again.
void RegionRig::stop() {
  for (RigNode& node : nodes_)
    if (node.process) node.process->stop();
  if (redis_) redis_->stop();
  if (!secret_file_.empty()) std::filesystem::remove(secret_file_);
  secret_file_.clear();
}

bool RegionRig::start_redis(const std::string& redis_bin, std::string& error) {
  redis_port_ = free_loopback_port(SOCK_STREAM);
  redis_ = std::make_unique<RelayChild>();
  if (!redis_->start(redis_bin, {"--port", std::to_string(redis_port_), "--bind", "127.0.0.1", "--save", "",
                                 "--appendonly", "no", "--daemonize", "no"},
                     nullptr, "", error))
    return false;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // A refused connection gives an empty reply and so counts as not ready yet. Checking running()
  // ends the wait early when the child has already exited.
  while (redis_request(redis_port_, "PING\r\n", std::chrono::milliseconds(200)).rfind("+PONG", 0) != 0) {
    if (Clock::now() > deadline || !redis_->running()) {
      error = "redis-server did not come up on port " + std::to_string(redis_port_);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The region's secret, in a file only this user reads; removed when the run ends.
  std::random_device random;
  char hex[33];
  // Each pass writes two digits and a terminator that the next pass overwrites; the last one lands
  // in hex[32], which is why the buffer holds 33.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", random() & 0xFF);
  // The process id keeps the files of benches running at the same time apart.
  secret_file_ = (std::filesystem::temp_directory_path() / ("rf-bench-region-" + std::to_string(getpid()))).string();
  std::ofstream(secret_file_) << hex << "\n";
  std::filesystem::permissions(secret_file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return true;
}

bool RegionRig::start_node(RigNode& node, const std::string& relay_bin, std::vector<std::string> args, int cpu,
                           const std::string& log, std::string& error) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // A negative cpu means no pinning: the empty set is then not passed on at all.
  if (cpu >= 0) CPU_SET(cpu, &set);
  node.process = std::make_unique<RelayChild>();
  return node.process->start(relay_bin, args, cpu >= 0 ? &set : nullptr, log, error);
}

bool RegionRig::wait_for_region(std::string& error) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    // The count restarts each round, so all nodes must agree within one pass: with three nodes
    // reporting 3, 3 and 2, ready is 2 and another round follows.
    size_t ready = 0;
    for (RigNode& node : nodes_) {
      const auto m = scrape_metrics(node.metrics_port, std::chrono::milliseconds(200));
      const auto it = m.find("ringfire_relay_region_nodes");
      // A node whose metrics lack the entry counts as not ready. The target is the full size of
      // nodes_, which start() sets before launching the first node.
      ready += it != m.end() && it->second == double(nodes_.size());
    }
    if (ready == nodes_.size()) return true;
    if (Clock::now() > deadline) {
      error = "the region's nodes did not all see each other in the directory";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace rf::bench
