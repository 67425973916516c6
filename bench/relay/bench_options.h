#pragma once
// Command line of ringfire-relay-bench. The workload flags match the peer harness's bench.mjs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "load_links.h"

namespace rf::bench {

struct BenchOptions {
  uint32_t rooms = 50;
  uint32_t clients = 8;  // per room
  uint32_t hz = 20;
  uint32_t bytes = 32;   // payload; at least 16 (sender id, sequence, send time)
  double warmup_s = 3;
  double duration_s = 20;
  double drain_s = 2;
  std::string out;       // result file; stdout only when empty
  std::string relay_bin; // default: ringfire-relay next to this executable
  std::string relay_log; // the relay's stderr; default: discarded
  uint32_t workers = 0;  // load threads; 0: one per load CPU, at most 8
  std::optional<uint32_t> flush_ms;    // the relay's --flush-interval-ms; unset: the relay's default
  std::optional<uint32_t> service_us;  // the relay's --service-interval-us; unset: the relay's default
  std::optional<uint32_t> ping_ms;     // keep-alive interval of both ends; unset: the defaults of both
  std::vector<std::string> relay_args;  // more relay flags (--relay-arg, repeatable)
  uint32_t nodes = 1;                   // > 1: a region of this many relays on a local redis-server
  std::string redis_bin = "/usr/bin/redis-server";
  LoadTransport transport = LoadTransport::Enet;  // how the clients reach the relay (--transport enet|ws)
};

enum class ParseResult { Run, Help, Version, Error };
ParseResult parse_bench_options(int argc, const char* const* argv, BenchOptions& out, std::string& error);
std::string bench_help_text();

}  // namespace rf::bench
