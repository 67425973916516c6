#pragma once
// What the load tool reads from /proc and the kernel: CPU time and peak memory of a process, the
// loopback interface's counters, CPU lists for pinning, and a free port.
#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace rf::bench {

struct CpuTimes {
  double user_s = 0;
  double sys_s = 0;
};

// utime and stime of every thread of `pid` (from /proc/<pid>/stat).
std::optional<CpuTimes> process_cpu(pid_t pid);
// VmHWM of `pid` in MB.
std::optional<double> peak_rss_mb(pid_t pid);
// VmRSS of `pid` in MB (what it holds now).
std::optional<double> rss_mb(pid_t pid);

struct LoopbackCounters {
  uint64_t rx_bytes = 0;
  uint64_t rx_packets = 0;
};
std::optional<LoopbackCounters> loopback_counters();

// Parses "2", "3-14", "1,3,5-7" into a CPU set; false when malformed.
bool parse_cpu_list(const std::string& text, cpu_set_t& out);
size_t cpu_count(const cpu_set_t& set);
std::string cpu_model();

// A port that was free a moment ago on 127.0.0.1 (SOCK_DGRAM or SOCK_STREAM).
uint16_t free_loopback_port(int socket_type);

}  // namespace rf::bench
