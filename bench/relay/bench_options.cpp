#include "bench_options.h"

#include <charconv>
#include <cstdlib>

namespace rf::bench {
namespace {

bool to_u32(const std::string& s, uint32_t& out, uint32_t min, uint32_t max) {
  uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
  out = v;
  return true;
}

bool to_seconds(const std::string& s, double& out) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0' || !(v >= 0) || v > 3600) return false;
  out = v;
  return true;
}

}  // namespace

std::string bench_help_text() {
  return "ringfire-relay-bench: N rooms x C clients on loopback against a relay it starts itself.\n"
         "  --rooms N [50]  --clients N [8]  --hz N [20]  --bytes N [32]\n"
         "  --warmup S [3]  --duration S [20]  --drain S [2]  --out FILE\n"
         "  --relay-bin PATH     relay executable [ringfire-relay next to this tool]\n"
         "  --relay-log FILE     keep the relay's log\n"
         "  --workers N          load threads [one per LOADGEN_CPUS cpu, at most 8]\n"
         "  --flush-ms N         the relay's --flush-interval-ms during the run [the relay's default]\n"
         "  --service-us N       the relay's --service-interval-us during the run [the relay's default]\n"
         "  --relay-arg ARG      one more relay argument (repeatable)\n"
         "Environment: SERVER_CPUS and LOADGEN_CPUS (cpu lists such as 2 or 3-14) pin the relay and this tool.\n";
}

ParseResult parse_bench_options(int argc, const char* const* argv, BenchOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") return ParseResult::Help;
    if (i + 1 >= argc) {
      error = "missing value after " + flag;
      return ParseResult::Error;
    }
    const std::string v = argv[++i];
    bool ok = true;
    if (flag == "--rooms") ok = to_u32(v, o.rooms, 1, 100000);
    else if (flag == "--clients") ok = to_u32(v, o.clients, 2, 32);
    else if (flag == "--hz") ok = to_u32(v, o.hz, 1, 1000);
    else if (flag == "--bytes") ok = to_u32(v, o.bytes, 16, 1024);
    else if (flag == "--warmup") ok = to_seconds(v, o.warmup_s);
    else if (flag == "--duration") ok = to_seconds(v, o.duration_s) && o.duration_s > 0;
    else if (flag == "--drain") ok = to_seconds(v, o.drain_s);
    else if (flag == "--out") o.out = v;
    else if (flag == "--relay-bin") o.relay_bin = v;
    else if (flag == "--relay-log") o.relay_log = v;
    else if (flag == "--workers") ok = to_u32(v, o.workers, 1, 64);
    else if (flag == "--flush-ms") ok = to_u32(v, o.flush_ms.emplace(), 0, 100);
    else if (flag == "--service-us") ok = to_u32(v, o.service_us.emplace(), 0, 20000);
    else if (flag == "--relay-arg") o.relay_args.push_back(v);
    else {
      error = "unknown flag " + flag + " (see --help)";
      return ParseResult::Error;
    }
    if (!ok) {
      error = "bad value '" + v + "' for " + flag;
      return ParseResult::Error;
    }
  }
  if (o.rooms * o.clients > 4095) {
    error = "at most 4095 clients per relay (ENet's peer limit): lower --rooms or --clients";
    return ParseResult::Error;
  }
  return ParseResult::Run;
}

}  // namespace rf::bench
