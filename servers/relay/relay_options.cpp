#include "relay_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <algorithm>

namespace rf::relay {
namespace {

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

// CLI11 names a flag given a value without its dashes; say it the way the user typed it.
std::string parse_error_text(const CLI::ParseError& e) {
  std::string what = e.what();
  const std::string override_text = " was given a disallowed flag override";
  if (const auto at = what.find(override_text); at != std::string::npos && at + override_text.size() == what.size())
    what = "--" + what.substr(0, at) + " takes no value";
  return what + " (see --help)";
}

template <class T>
void number(CLI::App& app, const std::string& name, T& value, const std::string& help, uint64_t min, uint64_t max) {
  app.add_option("--" + name, value, help)->check(decimal())->check(CLI::Range(static_cast<T>(min), static_cast<T>(max)));
}

// Builds the command line over `s`; each option's default is the value `s` holds now.
void add_options(CLI::App& app, ServerSettings& s) {
  constexpr uint64_t kU32 = UINT32_MAX;
  app.description("ringfire-relay: the room service's relay (UDP, ENet).");
  app.set_help_flag("-h,--help", "show this text");
  app.option_defaults()->always_capture_default();
  app.get_formatter()->column_width(44);
  app.add_option("--bind", s.bind, "IPv4 address to listen on")->check(CLI::Validator(
      [](std::string& v) { return v.empty() ? std::string("must not be empty") : std::string(); }, "ADDR"));
  number(app, "port", s.port, "UDP port (0: any free port)", 0, 65535);
  number(app, "metrics-port", s.metrics_port, "TCP port of the metrics page on the bind address (0: off)", 0, 65535);
  number(app, "max-peers", s.max_peers, "connections at once", 1, 4095);
  number(app, "max-peers-per-address", s.max_peers_per_address, "connections from one IP address, handshakes included", 1,
         4095);
  number(app, "max-message-bytes", s.limits.max_message_bytes, "largest packet a client may send", 64, 1 << 20);
  number(app, "max-messages-per-second", s.limits.max_messages_per_second, "messages per client per second, sustained", 1,
         kU32);
  number(app, "message-burst", s.limits.message_burst, "messages a client may send at once above the sustained rate", 1,
         kU32);
  number(app, "max-bytes-per-second", s.limits.max_bytes_per_second,
         "bytes per client per second, sustained (burst: twice)", 1024, kU32);
  number(app, "bad-packet-limit", s.limits.bad_packet_limit, "malformed or oversized packets tolerated per window", 0,
         kU32);
  number(app, "bad-packet-window-ms", s.limits.bad_packet_window_ms, "window of the bad-packet limit", 1, kU32);
  number(app, "hello-timeout-ms", s.limits.hello_timeout_ms, "time a new connection has to introduce itself", 100, kU32);
  number(app, "max-rooms", s.limits.max_rooms, "rooms on this relay", 1, kU32);
  number(app, "max-room-players", s.limits.max_room_players, "ceiling of a room's size", 1, 32);
  number(app, "max-objects-per-room", s.limits.max_objects_per_room, "networked objects in one room", 1, kU32);
  number(app, "max-pending-transfers", s.limits.max_pending_transfers, "ownership requests waiting for an answer, per room",
         1, kU32);
  number(app, "max-pending-transfers-per-player", s.limits.max_pending_transfers_per_player,
         "ownership requests waiting, per requester", 1, kU32);
  number(app, "transfer-timeout-ms", s.limits.transfer_timeout_ms, "an unanswered ownership request lapses after this", 100,
         kU32);
  number(app, "enet-max-packet-bytes", s.enet_max_packet_bytes, "ENet's packet limit (ENet's default: 32 MiB)", 1024,
         32u << 20);
  number(app, "enet-max-waiting-bytes", s.enet_max_waiting_bytes,
         "ENet's per-peer undelivered data limit (default 32 MiB)", 1024, 32u << 20);
  number(app, "half-open-timeout-ms", s.half_open_timeout_ms, "a connection handshake not completed by then is dropped",
         100, 60000);
  number(app, "peer-timeout-ms", s.peer_timeout_ms, "a client that stops answering is dropped after this", 500, 120000);
  number(app, "flush-interval-ms", s.flush_interval_ms, "longest wait of an outgoing message to share a packet", 0, 100);
  number(app, "flush-target-cpu-pct", s.flush_target_cpu_pct,
         "the wait grows from 0 while the relay's CPU is above this (0: always the longest)", 0, 100);
  number(app, "service-interval-us", s.service_interval_us,
         "shortest turn of the service loop; traffic is handled in batches", 0, 20000);
  number(app, "socket-buffer-bytes", s.socket_buffer_bytes, "UDP socket send and receive buffers (kernel caps apply)",
         65536, 1u << 30);
  number(app, "max-metrics-connections", s.max_metrics_connections, "metrics page clients at once", 1, 1024);
  number(app, "random-seed", s.limits.random_seed, "seed of the random room choice (0: drawn at start)", 0, UINT64_MAX);
  app.add_flag_callback("--quiet", [&s] { s.verbose = false; },
                        "log only warnings, not every connection and room event (default: off)")
      ->disable_flag_override();
  app.footer(
      "SIGINT or SIGTERM closes every connection and stops. The metrics page answers GET /metrics\n"
      "with Prometheus text.\n"
      "exit codes: 0 ok, 1 could not start, 2 bad command line");
}

}  // namespace

OptionsResult parse_relay_options(int argc, const char* const* argv, ServerSettings& settings, std::string& error) {
  CLI::App app{"", "ringfire-relay"};
  add_options(app, settings);
  std::vector<std::string> args;
  for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);  // CLI11 takes the arguments last first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    return OptionsResult::Help;
  } catch (const CLI::ParseError& e) {
    error = parse_error_text(e);
    return OptionsResult::Error;
  }
  if (settings.limits.max_message_bytes > settings.enet_max_packet_bytes) {
    error = "--max-message-bytes must not exceed --enet-max-packet-bytes";
    return OptionsResult::Error;
  }
  return OptionsResult::Run;
}

std::string relay_help_text() {
  ServerSettings defaults;
  CLI::App app{"", "ringfire-relay"};
  add_options(app, defaults);
  return app.help();
}

}  // namespace rf::relay
