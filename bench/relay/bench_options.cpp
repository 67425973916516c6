#include "bench_options.h"

#include <CLI/CLI.hpp>

#include "platform/cli/cli_checks.h"
#include "platform/cli/version_flag.h"

namespace rf::bench {
namespace {

void add_options(CLI::App& app, BenchOptions& o, uint32_t& flush_ms, uint32_t& service_us, uint32_t& ping_ms,
                 std::string& transport) {
  app.description("ringfire-relay-bench: N rooms x C clients on loopback against a relay it starts itself.");
  app.set_help_flag("-h,--help", "show this text");
  cli::add_version_flag(app);
  app.option_defaults()->always_capture_default();
  app.get_formatter()->column_width(36);
  app.add_option("--rooms", o.rooms, "rooms")->check(cli::decimal())->check(CLI::Range(1u, 100000u));
  app.add_option("--clients", o.clients, "clients per room")->check(cli::decimal())->check(CLI::Range(2u, 32u));
  app.add_option("--hz", o.hz, "messages per client per second")->check(cli::decimal())->check(CLI::Range(1u, 1000u));
  app.add_option("--bytes", o.bytes, "payload bytes")->check(cli::decimal())->check(CLI::Range(16u, 1024u));
  app.add_option("--warmup", o.warmup_s, "seconds before measuring")->check(cli::seconds(3600, false));
  app.add_option("--duration", o.duration_s, "seconds measured")->check(cli::seconds(3600, true));
  app.add_option("--drain", o.drain_s, "seconds after the last send")->check(cli::seconds(3600, false));
  app.add_option("--out", o.out, "result file")->default_str("standard output only");
  app.add_option("--relay-bin", o.relay_bin, "relay executable")->default_str("ringfire-relay next to this tool");
  app.add_option("--relay-log", o.relay_log, "keep the relay's log")->default_str("discarded");
  app.add_option("--workers", o.workers, "load threads")
      ->check(cli::decimal())->check(CLI::Range(1u, 64u))
      ->default_str("one per LOADGEN_CPUS cpu, at most 8");
  app.add_option("--flush-ms", flush_ms, "the relay's --flush-interval-ms during the run")
      ->check(cli::decimal())->check(CLI::Range(0u, 100u))
      ->default_str("the relay's default");
  app.add_option("--service-us", service_us, "the relay's --service-interval-us during the run")
      ->check(cli::decimal())->check(CLI::Range(0u, 20000u))
      ->default_str("the relay's default");
  app.add_option("--ping-ms", ping_ms, "keep-alive ping interval of the relay (--ping-interval-ms) and of the clients")
      ->check(cli::decimal())->check(CLI::Range(100u, 60000u))
      ->default_str("both ends' defaults");
  app.add_option("--nodes", o.nodes,
                 "relay nodes: above 1, a region on a local redis-server, each node pinned to its own SERVER_CPUS cpu, "
                 "and --rooms counts all of them")
      ->check(cli::decimal())->check(CLI::Range(1u, 64u));
  app.add_option("--redis-bin", o.redis_bin, "redis-server executable (with --nodes)");
  app.add_option("--transport", transport, "how the clients reach the relay: enet (UDP) or ws (WebSocket, on the relay's --ws-port)")
      ->check(CLI::IsMember({"enet", "ws"}));
  app.add_option("--relay-arg", o.relay_args, "one more relay argument (repeatable; write --relay-arg=--name=VALUE)")
      ->allow_extra_args(false)
      ->default_str("none");
  app.footer("Environment: SERVER_CPUS and LOADGEN_CPUS (cpu lists such as 2 or 3-14) pin the relay and this tool.");
}

}  // namespace

std::string bench_help_text() {
  BenchOptions o;
  uint32_t flush_ms = 0, service_us = 0, ping_ms = 0;
  std::string transport = "enet";
  CLI::App app{"", "ringfire-relay-bench"};
  add_options(app, o, flush_ms, service_us, ping_ms, transport);
  return app.help();
}

ParseResult parse_bench_options(int argc, const char* const* argv, BenchOptions& o, std::string& error) {
  uint32_t flush_ms = 0, service_us = 0, ping_ms = 0;
  std::string transport = "enet";
  CLI::App app{"", "ringfire-relay-bench"};
  add_options(app, o, flush_ms, service_us, ping_ms, transport);
  std::vector<std::string> args;
  for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);  // CLI11 takes the arguments last first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    return ParseResult::Help;
  } catch (const CLI::CallForVersion&) {
    return ParseResult::Version;
  } catch (const CLI::ParseError& e) {
    error = std::string(e.what()) + " (see --help)";
    return ParseResult::Error;
  }
  if (app.count("--flush-ms")) o.flush_ms = flush_ms;
  if (app.count("--service-us")) o.service_us = service_us;
  if (app.count("--ping-ms")) o.ping_ms = ping_ms;
  o.transport = transport == "ws" ? LoadTransport::WebSocket : LoadTransport::Enet;
  if (o.transport == LoadTransport::WebSocket && o.nodes > 1) {
    error = "--transport ws runs against one relay: a region (--nodes) is measured over ENet";
    return ParseResult::Error;
  }
  if (o.rooms * o.clients > 32000 * o.nodes) {
    error = "at most 32000 clients per relay: lower --rooms or --clients, or add --nodes";
    return ParseResult::Error;
  }
  return ParseResult::Run;
}

}  // namespace rf::bench
