#pragma once
// The result of one load run, in the JSON format shared with the peer harness (room-bench README):
// field names and meanings as there, plus a few of the relay's own figures.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench_options.h"
#include "load_worker.h"
#include "loopback_probe.h"
#include "proc_stats.h"

namespace rf::bench {

// What is read at both edges of the measured window.
struct WindowSample {
  int64_t t_ns = 0;
  CpuTimes relay_cpu;
  LoopbackCounters loopback;
  std::map<std::string, double> relay_metrics;  // empty when the relay did not answer in time
  double loadgen_cpu_s = 0;
};

WindowSample take_sample(pid_t relay, uint16_t metrics_port);

struct RunMeasure {
  WorkerReport total;
  uint32_t workers = 0;
  WindowSample start, end;
  // A region: the other nodes' samples (node 0 is start/end) and the directory's own load.
  std::vector<WindowSample> more_start, more_end;
  pid_t redis_pid = -1;
  CpuTimes redis_start, redis_end;
  double redis_commands = 0;
  std::optional<double> relay_rss_mb;
  std::vector<std::string> relay_args;
  std::optional<LoopbackProbe> probe;  // this machine's cost of one loopback datagram, before the run
};

nlohmann::ordered_json build_result(const BenchOptions& options, const RunMeasure& run);

}  // namespace rf::bench
