#include "relay_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <algorithm>
#include <array>
#include <fstream>

#include "call_table_file.h"
#include "call_table_source.h"
#include "connect_gate.h"
#include "platform/cli/cli_checks.h"
#include "platform/cli/log_option.h"
#include "platform/cli/version_flag.h"

namespace rf::relay {
namespace {

// Reads a token secret: 32 hex digits, with surrounding white space allowed; a file of any size
// beyond a line is refused unread.
bool read_secret_file(const std::string& path, std::string& hex, std::string& why) {
  std::ifstream in(path);
  if (!in) {
    why = "cannot read " + path;
    return false;
  }
  char buf[128] = {};
  // Reads at most 127 bytes. A shorter file sets the stream's fail state, which is expected here;
  // gcount() still tells how much arrived, so the state is not tested again.
  in.read(buf, sizeof buf - 1);
  std::string text(buf, static_cast<size_t>(in.gcount()));
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  // For "  ab\n" first is 2 and last is 3, giving substr(2, 2). A blank file has no first
  // character, and substr would throw at npos, so it becomes an empty string for parse_secret to
  // judge.
  hex = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  std::array<uint8_t, 16> key{};
  // The decoded key is thrown away: this is validation only, and the settings carry the text.
  // `hex` is already overwritten when this fails, so callers may use it only after true.
  if (!parse_secret(hex, key)) {
    why = path + ": expected 32 hex digits";
    return false;
  }
  return true;
}

// Builds the command line over `s`; each option's default is the value `s` holds now.
void add_options(CLI::App& app, ServerSettings& s) {
  constexpr uint64_t kU32 = UINT32_MAX;
  app.description("ringfire-relay: the room service's relay (UDP, ENet).");
  app.set_help_flag("-h,--help", "show this text");
  cli::add_version_flag(app);
  app.option_defaults()->always_capture_default();
  app.get_formatter()->column_width(44);
  app.add_option("--bind", s.bind, "IPv4 address to listen on")->check(CLI::Validator(
      [](std::string& v) { return v.empty() ? std::string("must not be empty") : std::string(); }, "ADDR"));
  cli::number(app, "port", s.port, "UDP port (0: any free port)", 0, 65535);
  cli::number(app, "metrics-port", s.metrics_port, "TCP port of the metrics page on --metrics-bind (0: off)", 0, 65535);
  cli::number(app, "max-peers", s.max_peers, "connections at once (over 4095: several sockets share the port)", 1,
              65520);
  cli::number(app, "max-peers-per-address", s.max_peers_per_address, "connections from one IP address, handshakes included", 1,
         65520);
  cli::number(app, "max-message-bytes", s.limits.max_message_bytes, "largest packet a client may send", 64, 1 << 20);
  cli::number(app, "max-messages-per-second", s.limits.max_messages_per_second, "messages per client per second, sustained", 1,
         kU32);
  cli::number(app, "message-burst", s.limits.message_burst, "messages a client may send at once above the sustained rate", 1,
         kU32);
  cli::number(app, "max-bytes-per-second", s.limits.max_bytes_per_second,
         "bytes per client per second, sustained (burst: twice)", 1024, kU32);
  cli::number(app, "bad-packet-limit", s.limits.bad_packet_limit, "malformed or oversized packets tolerated per window", 0,
         kU32);
  cli::number(app, "bad-packet-window-ms", s.limits.bad_packet_window_ms, "window of the bad-packet limit", 1, kU32);
  cli::number(app, "hello-timeout-ms", s.limits.hello_timeout_ms, "time a new connection has to introduce itself", 100, kU32);
  cli::number(app, "max-rooms", s.limits.max_rooms, "rooms on this relay", 1, kU32);
  cli::number(app, "max-room-players", s.limits.max_room_players, "ceiling of a room's size", 1, 32);
  cli::number(app, "max-objects-per-room", s.limits.max_objects_per_room, "networked objects in one room", 1, kU32);
  cli::number(app, "max-pending-transfers", s.limits.max_pending_transfers, "ownership requests waiting for an answer, per room",
         1, kU32);
  cli::number(app, "max-pending-transfers-per-player", s.limits.max_pending_transfers_per_player,
         "ownership requests waiting, per requester", 1, kU32);
  cli::number(app, "transfer-timeout-ms", s.limits.transfer_timeout_ms, "an unanswered ownership request lapses after this", 100,
         kU32);
  cli::number(app, "max-cache-bytes-per-room", s.limits.max_cache_bytes_per_room,
         "encoded bytes of one room's cached objects (sent to each joiner)", 1024, kU32);
  cli::number(app, "max-cache-bytes-total", s.limits.max_cache_bytes_total, "cached object bytes across all rooms", 1024,
         UINT64_MAX);
  cli::number(app, "joins-per-second", s.limits.joins_per_second, "joins and creates per client per second, sustained", 1, kU32);
  cli::number(app, "join-burst", s.limits.join_burst, "joins and creates a client may make at once", 1, kU32);
  cli::number(app, "joins-per-second-per-address", s.limits.joins_per_second_per_address,
         "joins and creates per IP address per second, sustained", 1, kU32);
  cli::number(app, "join-burst-per-address", s.limits.join_burst_per_address,
         "joins and creates one IP address may make at once", 1, kU32);
  // Fan-out budgets: past them the unreliable streams are shed, transforms first; reliable traffic never.
  cli::number(app, "messages-per-second-per-address", s.limits.messages_per_second_per_address,
         "messages from all clients of one IP address per second, sustained (past it streams are shed)", 1, kU32);
  cli::number(app, "message-burst-per-address", s.limits.message_burst_per_address,
         "messages one IP address's clients may send at once", 1, kU32);
  cli::number(app, "room-deliveries-per-second", s.limits.room_deliveries_per_second,
         "messages one room fans out per second, counted once per recipient (past it streams are shed)", 1, kU32);
  cli::number(app, "room-delivery-burst", s.limits.room_delivery_burst, "deliveries one room may make at once", 1, kU32);
  cli::number(app, "max-peer-queue-bytes", s.max_peer_queue_bytes,
         "bytes waiting to go to one client; past it the client is dropped", 65536, kU32);
  cli::number(app, "max-queued-bytes-total", s.max_queued_bytes_total, "bytes waiting to go to all clients together", 1u << 20,
         UINT64_MAX);
  cli::number(app, "stall-timeout-ms", s.stall_timeout_ms, "a client whose reliable stream waits on a gap this long is dropped",
         100, 600000);
  cli::number(app, "max-half-open-per-address", s.max_half_open_per_address,
         "connection handshakes in progress from one IP address", 1, 65520);
  app.add_flag_callback("--allow-tokenless-connects", [&s] { s.require_connect_token = false; },
                        "give slots to connects without a token too (a trusted network only; default: off)")
      ->disable_flag_override();
  // The secret is read from a file, never taken on the command line, where `ps` would show it.
  app.add_option_function<std::string>(
         "--token-secret-file",
         [&s](const std::string& path) {
           std::string hex, why;
           if (!read_secret_file(path, hex, why)) throw CLI::ValidationError("--token-secret-file", why);
           s.gate.secret_hex = hex;
         },
         "file holding 32 hex digits shared by relay nodes that accept each other's tokens (default: a random secret; "
         "also RINGFIRE_RELAY_TOKEN_SECRET_FILE)")
      ->envname("RINGFIRE_RELAY_TOKEN_SECRET_FILE");
  cli::number(app, "token-window-s", s.gate.token_window_s, "a connect token is good for this window and the next", 1, 3600);
  cli::number(app, "connects-per-second-per-address", s.gate.connects_per_second,
         "connects one IP address may start per second, sustained", 1, kU32);
  cli::number(app, "connect-burst-per-address", s.gate.connect_burst, "connects one IP address may start at once", 1, kU32);
  cli::number(app, "max-tracked-addresses", s.gate.max_tracked_addresses, "source addresses whose connect rate is tracked", 16,
         kU32);
  app.add_option("--metrics-bind", s.metrics_bind, "IPv4 address of the metrics page (its own, not the game's)")
      ->check(CLI::Validator(
          [](std::string& v) { return v.empty() ? std::string("must not be empty") : std::string(); }, "ADDR"));
  cli::number(app, "metrics-idle-timeout-ms", s.metrics_idle_timeout_ms,
         "a metrics client that has not sent its request by then is dropped", 50, 60000);
  cli::number(app, "enet-max-packet-bytes", s.enet_max_packet_bytes, "ENet's packet limit (ENet's default: 32 MiB)", 1024,
         32u << 20);
  cli::number(app, "enet-max-waiting-bytes", s.enet_max_waiting_bytes,
         "ENet's per-peer undelivered data limit (default 32 MiB)", 1024, 32u << 20);
  cli::number(app, "half-open-timeout-ms", s.half_open_timeout_ms, "a connection handshake not completed by then is dropped",
         100, 60000);
  cli::number(app, "peer-timeout-ms", s.peer_timeout_ms, "a client that stops answering is dropped after this", 500, 120000);
  cli::number(app, "ping-interval-ms", s.ping_interval_ms,
         "keep-alive probe of a quiet client (each way); at most half the peer timeout", 100, 60000);
  cli::number(app, "flush-interval-ms", s.flush_interval_ms, "longest wait of an outgoing message to share a packet", 0, 100);
  cli::number(app, "flush-target-cpu-pct", s.flush_target_cpu_pct,
         "the wait grows from 0 while the relay's CPU is above this (0: always the longest)", 0, 100);
  cli::number(app, "service-interval-us", s.service_interval_us,
         "shortest turn of the service loop; traffic is handled in batches", 0, 20000);
  cli::number(app, "socket-buffer-bytes", s.socket_buffer_bytes, "UDP socket send and receive buffers (kernel caps apply)",
         65536, 1u << 30);
  cli::number(app, "max-metrics-connections", s.max_metrics_connections, "metrics page clients at once", 1, 1024);
  cli::number(app, "metrics-backlog", s.metrics_backlog, "metrics page connections queued by the kernel until accepted", 1,
              65535);
  // ---- slot admission ----
  cli::number(app, "network-prefix-bits", s.network_prefix_bits, "source addresses sharing this IPv4 prefix are one network",
              8, 32);
  cli::number(app, "max-peers-per-network", s.max_peers_per_network, "connections from one network, handshakes included", 1,
              65520);
  cli::number(app, "max-half-open-per-network", s.max_half_open_per_network, "connection handshakes in progress from one network",
              1, 65520);
  cli::number(app, "entry-timeout-ms", s.entry_timeout_ms,
              "a connection that has not entered the lobby or a room by then is dropped", 500, 600000);
  app.add_flag_callback("--no-evict-when-full", [&s] { s.evict_when_full = false; },
                        "when full, refuse newcomers instead of replacing a peer (not in a room) of the most crowded "
                        "network (default: replace)")
      ->disable_flag_override();
  cli::number(app, "random-seed", s.limits.random_seed, "seed of the random room choice (0: drawn at start)", 0, UINT64_MAX);
  // ---- a node of a region ----
  app.add_option("--redis", s.region.redis,
                 "HOST:PORT of the region's directory (Redis); this relay becomes one node of the region")
      ->default_str("none: a single relay");
  app.add_option("--region", s.region.region, "name of the region (nodes of one region share rooms)")
      ->check(CLI::Validator(
          [](std::string& v) {
            // It names the region's keys in Redis.
            const bool ok = !v.empty() && v.size() <= 32 && std::all_of(v.begin(), v.end(), [](char c) {
              return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
            });
            return ok ? std::string() : std::string("1 to 32 of a-z 0-9 - _");
          },
          "NAME"));
  app.add_option("--public-address", s.region.public_address, "HOST:PORT clients reach this node at")
      ->default_str("--bind:--port");
  app.add_option_function<std::string>(
         "--region-secret-file",
         [&s](const std::string& path) {
           std::string hex, why;
           if (!read_secret_file(path, hex, why)) throw CLI::ValidationError("--region-secret-file", why);
           s.region.secret_hex = hex;
         },
         "file holding 32 hex digits shared by the region's nodes; signs hand-over tickets (also "
         "RINGFIRE_REGION_SECRET_FILE)")
      ->envname("RINGFIRE_REGION_SECRET_FILE");
  cli::number(app, "node-ttl-ms", s.region.node_ttl_ms, "a node that stops its heartbeat leaves the directory after this",
              500, 600000);
  cli::number(app, "directory-refresh-ms", s.region.refresh_ms, "heartbeat and read of the other nodes", 50, 60000);
  cli::number(app, "redis-timeout-ms", s.region.redis_timeout_ms, "longest wait for one directory call", 10, 10000);
  cli::number(app, "ticket-ttl-ms", s.region.ticket_ttl_ms, "a hand-over ticket is good this long", 500, 600000);
  cli::number(app, "hand-over-margin", s.region.hand_over_margin,
              "a new room goes to another node only if it has this many fewer players", 0, 100000);
  cli::number(app, "hand-over-margin-pct", s.region.hand_over_margin_pct,
              "... and this percentage of this node's load fewer (views are up to a refresh old)", 0, 100);
  cli::number(app, "max-directory-queue", s.region.max_directory_queue,
              "name claims and releases waiting for the directory", 16, 1000000);
  cli::number(app, "max-used-tickets", s.region.max_used_tickets, "redeemed tickets remembered until they expire", 16,
              10000000);
  // ---- the WebSocket listener ----
  app.add_option_function<uint16_t>(
         "--ws-port",
         [&s](const uint16_t& port) {
           s.ws = true;
           s.ws_port = port;
         },
         "also listen for WebSocket clients on this TCP port (0: any free port; default: no WebSocket listener)")
      ->check(cli::decimal())
      ->check(CLI::Range(0, 65535));
  app.add_option("--ws-bind", s.ws_bind, "IPv4 address of the WebSocket listener")
      ->check(cli::non_empty("ADDR"))
      ->default_str("--bind");
  app.add_option("--ws-origin", s.ws_origins,
                 "a page (scheme://host[:port]) whose browsers may connect; repeatable, \"*\" for any. Clients "
                 "that send no Origin (not browsers) are not asked")
      ->default_str("none: browsers are refused");
  cli::number(app, "ws-max-connections", s.ws_max_connections, "WebSocket connections at once, upgrades included", 1,
              65535);
  cli::number(app, "ws-handshake-timeout-ms", s.ws_handshake_timeout_ms,
              "a WebSocket upgrade (request and reply) not done by then is dropped", 100, 60000);
  cli::number(app, "ws-idle-timeout-ms", s.ws_idle_timeout_ms,
              "a WebSocket client silent this long (it is pinged at half) is dropped", 500, 600000);
  cli::number(app, "ws-max-message-bytes", s.ws_max_message_bytes,
              "a WebSocket message or frame over this ends its connection (at least --max-message-bytes)", 64,
              32u << 20);
  cli::number(app, "ws-socket-buffer-bytes", s.ws_socket_buffer_bytes,
              "kernel send and receive buffers of each WebSocket connection", 4096, 64u << 20);
  cli::number(app, "ws-backlog", s.ws_backlog, "WebSocket connections queued by the kernel until accepted", 1, 65535);
  app.add_option("--ws-trusted-proxy", s.ws_trusted_proxies,
                 "IPv4 address of a TLS proxy in front of the WebSocket listener (repeatable): its connections "
                 "count as the client its X-Forwarded-For names")
      ->check(CLI::ValidIPV4)
      ->default_str("none");
  app.add_option("--ws-public-address", s.ws_public_address,
                 "HOST:PORT a region hands WebSocket clients over to at this node")
      ->default_str("--public-address's host:--ws-port");
  app.add_option("--call-table", s.call_table,
                 "the game's table of remote calls (JSON); the relay refuses to start without a valid one")
      ->default_str("RINGFIRE_CONTENT, else the game's content folder: net/calls.json");
  app.add_flag_callback("--quiet", [&s] { s.verbose = false; },
                        "log no connection and room events, only start, stop, warnings and errors (default: off)")
      ->disable_flag_override();
  cli::add_log_level_option(app, s.log_level);
  app.footer(
      "SIGINT or SIGTERM closes every connection and stops. The metrics page answers GET /metrics\n"
      "with Prometheus text.\n"
      "exit codes: 0 ok, 1 could not start, 2 bad command line or table of remote calls");
}

// The table is read while the command line is checked, so a missing or damaged one is a usage error.
bool load_calls(ServerSettings& s, std::string& error) {
  const std::string path = s.call_table.empty() ? default_call_table_path() : s.call_table;
  std::string why;
  s.calls = room::load_call_table(path, why);
  if (!s.calls) error = "--call-table: " + why;
  return s.calls != nullptr;
}

}  // namespace

OptionsResult parse_relay_options(int argc, const char* const* argv, ServerSettings& settings, std::string& error) {
  CLI::App app{"", "ringfire-relay"};
  add_options(app, settings);
  switch (cli::parse_command_line(app, argc, argv, error)) {
    case cli::ParseOutcome::Help: return OptionsResult::Help;
    case cli::ParseOutcome::Version: return OptionsResult::Version;
    case cli::ParseOutcome::Error: return OptionsResult::Error;
    case cli::ParseOutcome::Run: break;
  }
  if (uint64_t(settings.limits.max_cache_bytes_per_room) + 65536 > settings.max_peer_queue_bytes) {
    // A joiner is sent the whole cache at once: a full room must fit a joiner's queue.
    error = "--max-peer-queue-bytes must exceed --max-cache-bytes-per-room by at least 65536";
    return OptionsResult::Error;
  }
  if (!settings.region.redis.empty() && settings.region.secret_hex.empty()) {
    error = "--redis needs --region-secret-file (the region's shared secret signs hand-over tickets)";
    return OptionsResult::Error;
  }
  if (!settings.region.redis.empty() && settings.region.refresh_ms * 2 > settings.region.node_ttl_ms) {
    error = "--node-ttl-ms must be at least twice --directory-refresh-ms";
    return OptionsResult::Error;
  }
  if (uint64_t(settings.ping_interval_ms) * 2 > settings.peer_timeout_ms) {
    // A lost probe must have time to be resent before the peer counts as gone.
    error = "--peer-timeout-ms must be at least twice --ping-interval-ms";
    return OptionsResult::Error;
  }
  if (settings.ws && settings.limits.max_message_bytes > settings.ws_max_message_bytes) {
    error = "--max-message-bytes must not exceed --ws-max-message-bytes";
    return OptionsResult::Error;
  }
  if (settings.limits.max_message_bytes > settings.enet_max_packet_bytes) {
    error = "--max-message-bytes must not exceed --enet-max-packet-bytes";
    return OptionsResult::Error;
  }
  return load_calls(settings, error) ? OptionsResult::Run : OptionsResult::Error;
}

std::string relay_help_text() {
  // Fresh settings, so the help shows built-in defaults and not a running relay's values. Declared
  // before `app`, whose options refer to it, and therefore destroyed after it.
  ServerSettings defaults;
  CLI::App app{"", "ringfire-relay"};
  add_options(app, defaults);
  // Nothing is parsed on this path, so neither the environment variables nor the secret files are
  // read.
  return app.help();
}

}  // namespace rf::relay
