#include "bench_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace rf::bench {
namespace {

// Seconds in [0, 3600] (above 0 when `positive`); "nan" and "inf" are refused.
CLI::Validator seconds(bool positive) {
  return CLI::Validator(
      [positive](std::string& v) -> std::string {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(d) || d < 0 || d > 3600 || (positive && d == 0))
          return std::string("expected seconds in ") + (positive ? "(0" : "[0") + ", 3600], got '" + v + "'";
        return "";
      },
      "S");
}

// Plain decimal digits that fit 64 bits: CLI11 alone would read "-1" as a huge unsigned number,
// "010" as octal and 2^64 as 2^64-1.
CLI::Validator decimal() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        uint64_t n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        const bool ok = !v.empty() && ec == std::errc() && end == v.data() + v.size() && (v.size() == 1 || v[0] != '0');
        return ok ? "" : "expected a decimal number without leading zeros, got '" + v + "'";
      },
      "");
}

void add_options(CLI::App& app, BenchOptions& o, uint32_t& flush_ms, uint32_t& service_us) {
  app.description("ringfire-relay-bench: N rooms x C clients on loopback against a relay it starts itself.");
  app.set_help_flag("-h,--help", "show this text");
  app.option_defaults()->always_capture_default();
  app.get_formatter()->column_width(36);
  app.add_option("--rooms", o.rooms, "rooms")->check(decimal())->check(CLI::Range(1u, 100000u));
  app.add_option("--clients", o.clients, "clients per room")->check(decimal())->check(CLI::Range(2u, 32u));
  app.add_option("--hz", o.hz, "messages per client per second")->check(decimal())->check(CLI::Range(1u, 1000u));
  app.add_option("--bytes", o.bytes, "payload bytes")->check(decimal())->check(CLI::Range(16u, 1024u));
  app.add_option("--warmup", o.warmup_s, "seconds before measuring")->check(seconds(false));
  app.add_option("--duration", o.duration_s, "seconds measured")->check(seconds(true));
  app.add_option("--drain", o.drain_s, "seconds after the last send")->check(seconds(false));
  app.add_option("--out", o.out, "result file")->default_str("standard output only");
  app.add_option("--relay-bin", o.relay_bin, "relay executable")->default_str("ringfire-relay next to this tool");
  app.add_option("--relay-log", o.relay_log, "keep the relay's log")->default_str("discarded");
  app.add_option("--workers", o.workers, "load threads")
      ->check(decimal())->check(CLI::Range(1u, 64u))
      ->default_str("one per LOADGEN_CPUS cpu, at most 8");
  app.add_option("--flush-ms", flush_ms, "the relay's --flush-interval-ms during the run")
      ->check(decimal())->check(CLI::Range(0u, 100u))
      ->default_str("the relay's default");
  app.add_option("--service-us", service_us, "the relay's --service-interval-us during the run")
      ->check(decimal())->check(CLI::Range(0u, 20000u))
      ->default_str("the relay's default");
  app.add_option("--relay-arg", o.relay_args, "one more relay argument (repeatable; write --relay-arg=--name=VALUE)")
      ->allow_extra_args(false)
      ->default_str("none");
  app.footer("Environment: SERVER_CPUS and LOADGEN_CPUS (cpu lists such as 2 or 3-14) pin the relay and this tool.");
}

}  // namespace

std::string bench_help_text() {
  BenchOptions o;
  uint32_t flush_ms = 0, service_us = 0;
  CLI::App app{"", "ringfire-relay-bench"};
  add_options(app, o, flush_ms, service_us);
  return app.help();
}

ParseResult parse_bench_options(int argc, const char* const* argv, BenchOptions& o, std::string& error) {
  uint32_t flush_ms = 0, service_us = 0;
  CLI::App app{"", "ringfire-relay-bench"};
  add_options(app, o, flush_ms, service_us);
  std::vector<std::string> args;
  for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);  // CLI11 takes the arguments last first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    return ParseResult::Help;
  } catch (const CLI::ParseError& e) {
    error = std::string(e.what()) + " (see --help)";
    return ParseResult::Error;
  }
  if (app.count("--flush-ms")) o.flush_ms = flush_ms;
  if (app.count("--service-us")) o.service_us = service_us;
  if (o.rooms * o.clients > 4095) {
    error = "at most 4095 clients per relay (ENet's peer limit): lower --rooms or --clients";
    return ParseResult::Error;
  }
  return ParseResult::Run;
}

}  // namespace rf::bench
