#include "relay_options.h"

#include <charconv>
#include <array>
#include <functional>
#include <vector>

namespace rf::relay {
namespace {

struct Option {
  std::string name;
  std::string help;
  bool takes_value = true;
  std::function<std::string(const ServerSettings&)> show;
  std::function<bool(ServerSettings&, const std::string&)> set;
};

template <class T>
bool parse_number(const std::string& text, uint64_t min, uint64_t max, T& out) {
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
  out = static_cast<T>(v);
  return true;
}

template <class T, class Get>
Option number(std::string name, std::string help, Get get, uint64_t min, uint64_t max) {
  help += " [" + std::to_string(min) + ".." + std::to_string(max) + "]";
  return {std::move(name), std::move(help), true,
          [get](const ServerSettings& s) { return std::to_string(get(const_cast<ServerSettings&>(s))); },
          [get, min, max](ServerSettings& s, const std::string& v) { return parse_number<T>(v, min, max, get(s)); }};
}

std::vector<Option> options() {
  using S = ServerSettings;
  constexpr uint64_t kU32 = UINT32_MAX;
  std::vector<Option> o;
  o.push_back({"bind", "IPv4 address to listen on", true, [](const S& s) { return s.bind; },
               [](S& s, const std::string& v) { return !v.empty() && (s.bind = v, true); }});
  o.push_back(number<uint16_t>("port", "UDP port (0: any free port)", [](S& s) -> uint16_t& { return s.port; }, 0, 65535));
  o.push_back(number<uint16_t>("metrics-port", "TCP port of the metrics page on --metrics-bind (0: off)",
                               [](S& s) -> uint16_t& { return s.metrics_port; }, 0, 65535));
  o.push_back(number<uint32_t>("max-peers", "connections at once", [](S& s) -> uint32_t& { return s.max_peers; }, 1, 4095));
  o.push_back(number<uint32_t>("max-peers-per-address", "connections from one IP address, handshakes included",
                               [](S& s) -> uint32_t& { return s.max_peers_per_address; }, 1, 4095));
  o.push_back(number<uint32_t>("max-message-bytes", "largest packet a client may send",
                               [](S& s) -> uint32_t& { return s.limits.max_message_bytes; }, 64, 1 << 20));
  o.push_back(number<uint32_t>("max-messages-per-second", "messages per client per second, sustained",
                               [](S& s) -> uint32_t& { return s.limits.max_messages_per_second; }, 1, kU32));
  o.push_back(number<uint32_t>("message-burst", "messages a client may send at once above the sustained rate",
                               [](S& s) -> uint32_t& { return s.limits.message_burst; }, 1, kU32));
  o.push_back(number<uint32_t>("max-bytes-per-second", "bytes per client per second, sustained (burst: twice)",
                               [](S& s) -> uint32_t& { return s.limits.max_bytes_per_second; }, 1024, kU32));
  o.push_back(number<uint32_t>("bad-packet-limit", "malformed or oversized packets tolerated per window",
                               [](S& s) -> uint32_t& { return s.limits.bad_packet_limit; }, 0, kU32));
  o.push_back(number<uint32_t>("bad-packet-window-ms", "window of the bad-packet limit",
                               [](S& s) -> uint32_t& { return s.limits.bad_packet_window_ms; }, 1, kU32));
  o.push_back(number<uint32_t>("hello-timeout-ms", "time a new connection has to introduce itself",
                               [](S& s) -> uint32_t& { return s.limits.hello_timeout_ms; }, 100, kU32));
  o.push_back(number<uint32_t>("max-rooms", "rooms on this relay", [](S& s) -> uint32_t& { return s.limits.max_rooms; }, 1, kU32));
  o.push_back(number<uint32_t>("max-room-players", "ceiling of a room's size",
                               [](S& s) -> uint32_t& { return s.limits.max_room_players; }, 1, 32));
  o.push_back(number<uint32_t>("max-objects-per-room", "networked objects in one room",
                               [](S& s) -> uint32_t& { return s.limits.max_objects_per_room; }, 1, kU32));
  o.push_back(number<uint32_t>("enet-max-packet-bytes", "ENet's packet limit (ENet's default: 32 MiB)",
                               [](S& s) -> uint32_t& { return s.enet_max_packet_bytes; }, 1024, 32u << 20));
  o.push_back(number<uint32_t>("enet-max-waiting-bytes", "ENet's per-peer undelivered data limit (default 32 MiB)",
                               [](S& s) -> uint32_t& { return s.enet_max_waiting_bytes; }, 1024, 32u << 20));
  o.push_back(number<uint32_t>("half-open-timeout-ms", "a connection handshake not completed by then is dropped",
                               [](S& s) -> uint32_t& { return s.half_open_timeout_ms; }, 100, 60000));
  o.push_back(number<uint32_t>("peer-timeout-ms", "a client that stops answering is dropped after this",
                               [](S& s) -> uint32_t& { return s.peer_timeout_ms; }, 500, 120000));
  o.push_back(number<uint32_t>("flush-interval-ms", "longest wait of an outgoing message to share a packet",
                               [](S& s) -> uint32_t& { return s.flush_interval_ms; }, 0, 100));
  o.push_back(number<uint32_t>("flush-target-cpu-pct",
                               "the wait grows from 0 while the relay's CPU is above this (0: always the longest)",
                               [](S& s) -> uint32_t& { return s.flush_target_cpu_pct; }, 0, 100));
  o.push_back(number<uint32_t>("service-interval-us", "shortest turn of the service loop; traffic is handled in batches",
                               [](S& s) -> uint32_t& { return s.service_interval_us; }, 0, 20000));
  o.push_back(number<uint32_t>("socket-buffer-bytes", "UDP socket send and receive buffers (kernel caps apply)",
                               [](S& s) -> uint32_t& { return s.socket_buffer_bytes; }, 65536, 1u << 30));
  o.push_back(number<uint32_t>("max-metrics-connections", "metrics page clients at once",
                               [](S& s) -> uint32_t& { return s.max_metrics_connections; }, 1, 1024));
  o.push_back(number<uint64_t>("random-seed", "seed of the random room choice (0: drawn at start)",
                               [](S& s) -> uint64_t& { return s.limits.random_seed; }, 0, UINT64_MAX));
  // Memory budgets, the connect gate and the metrics page's own address.
  o.push_back(number<uint32_t>("max-cache-bytes-per-room", "encoded bytes of one room's cached objects (sent to each joiner)",
                               [](S& s) -> uint32_t& { return s.limits.max_cache_bytes_per_room; }, 1024, kU32));
  o.push_back(number<uint64_t>("max-cache-bytes-total", "cached object bytes across all rooms",
                               [](S& s) -> uint64_t& { return s.limits.max_cache_bytes_total; }, 1024, UINT64_MAX));
  o.push_back(number<uint32_t>("joins-per-second", "joins and creates per client per second, sustained",
                               [](S& s) -> uint32_t& { return s.limits.joins_per_second; }, 1, kU32));
  o.push_back(number<uint32_t>("join-burst", "joins and creates a client may make at once",
                               [](S& s) -> uint32_t& { return s.limits.join_burst; }, 1, kU32));
  o.push_back(number<uint32_t>("joins-per-second-per-address", "joins and creates per IP address per second, sustained",
                               [](S& s) -> uint32_t& { return s.limits.joins_per_second_per_address; }, 1, kU32));
  o.push_back(number<uint32_t>("join-burst-per-address", "joins and creates one IP address may make at once",
                               [](S& s) -> uint32_t& { return s.limits.join_burst_per_address; }, 1, kU32));
  o.push_back(number<uint32_t>("max-peer-queue-bytes", "bytes waiting to go to one client; past it the client is dropped",
                               [](S& s) -> uint32_t& { return s.max_peer_queue_bytes; }, 65536, kU32));
  o.push_back(number<uint64_t>("max-queued-bytes-total", "bytes waiting to go to all clients together",
                               [](S& s) -> uint64_t& { return s.max_queued_bytes_total; }, 1u << 20, UINT64_MAX));
  o.push_back(number<uint32_t>("stall-timeout-ms", "a client whose reliable stream waits on a gap this long is dropped",
                               [](S& s) -> uint32_t& { return s.stall_timeout_ms; }, 100, 600000));
  o.push_back(number<uint32_t>("max-half-open-per-address", "connection handshakes in progress from one IP address",
                               [](S& s) -> uint32_t& { return s.max_half_open_per_address; }, 1, 4095));
  o.push_back({"allow-tokenless-connects", "give slots to connects without a token too (a trusted network only)", false,
               [](const S& s) { return s.require_connect_token ? std::string("off") : std::string("on"); },
               [](S& s, const std::string&) { return (s.require_connect_token = false, true); }});
  o.push_back({"token-secret", "32 hex digits shared by relay nodes that accept each other's tokens", true,
               [](const S& s) { return s.gate.secret_hex.empty() ? std::string("random") : std::string("given"); },
               [](S& s, const std::string& v) {
                 std::array<uint8_t, 16> key;
                 return parse_secret(v, key) && (s.gate.secret_hex = v, true);
               }});
  o.push_back(number<uint32_t>("token-window-s", "a connect token is good for this window and the next",
                               [](S& s) -> uint32_t& { return s.gate.token_window_s; }, 1, 3600));
  o.push_back(number<uint32_t>("connects-per-second-per-address", "connects one IP address may start per second, sustained",
                               [](S& s) -> uint32_t& { return s.gate.connects_per_second; }, 1, kU32));
  o.push_back(number<uint32_t>("connect-burst-per-address", "connects one IP address may start at once",
                               [](S& s) -> uint32_t& { return s.gate.connect_burst; }, 1, kU32));
  o.push_back(number<uint32_t>("max-tracked-addresses", "source addresses whose connect rate is tracked",
                               [](S& s) -> uint32_t& { return s.gate.max_tracked_addresses; }, 16, kU32));
  o.push_back({"metrics-bind", "IPv4 address of the metrics page (its own, not the game's)", true,
               [](const S& s) { return s.metrics_bind; },
               [](S& s, const std::string& v) { return !v.empty() && (s.metrics_bind = v, true); }});
  o.push_back(number<uint32_t>("metrics-idle-timeout-ms", "a metrics client that has not sent its request by then is dropped",
                               [](S& s) -> uint32_t& { return s.metrics_idle_timeout_ms; }, 50, 60000));
  o.push_back({"quiet", "log only warnings, not every connection and room event", false,
               [](const S& s) { return s.verbose ? std::string("off") : std::string("on"); },
               [](S& s, const std::string&) { return (s.verbose = false, true); }});
  return o;
}

}  // namespace

OptionsResult parse_relay_options(int argc, const char* const* argv, ServerSettings& settings, std::string& error) {
  const std::vector<Option> table = options();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return OptionsResult::Help;
    if (arg.rfind("--", 0) != 0) {
      error = "unexpected argument '" + arg + "'";
      return OptionsResult::Error;
    }
    std::string name = arg.substr(2), value;
    bool has_inline = false;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_inline = true;
    }
    const Option* option = nullptr;
    for (const Option& o : table)
      if (o.name == name) option = &o;
    if (!option) {
      error = "unknown option --" + name + " (see --help)";
      return OptionsResult::Error;
    }
    if (option->takes_value && !has_inline) {
      if (i + 1 >= argc) {
        error = "--" + name + " needs a value";
        return OptionsResult::Error;
      }
      value = argv[++i];
    }
    if (!option->set(settings, value)) {
      error = "bad value '" + value + "' for --" + name + " (see --help)";
      return OptionsResult::Error;
    }
  }
  if (uint64_t(settings.limits.max_cache_bytes_per_room) + 65536 > settings.max_peer_queue_bytes) {
    // A joiner is sent the whole cache at once: a full room must fit a joiner's queue.
    error = "--max-peer-queue-bytes must exceed --max-cache-bytes-per-room by at least 65536";
    return OptionsResult::Error;
  }
  if (settings.limits.max_message_bytes > settings.enet_max_packet_bytes) {
    error = "--max-message-bytes must not exceed --enet-max-packet-bytes";
    return OptionsResult::Error;
  }
  return OptionsResult::Run;
}

std::string relay_help_text() {
  const ServerSettings defaults;
  std::string text =
      "ringfire-relay: the room service's relay (UDP, ENet).\n"
      "Usage: ringfire-relay [--name VALUE]...\n\n"
      "Settings (default in brackets after the name):\n";
  for (const Option& o : options()) {
    const std::string value_name = o.name == "bind" || o.name == "metrics-bind" ? " ADDR"
                                   : o.name == "token-secret"                  ? " HEX"
                                                                               : " N";
    std::string left = "  --" + o.name + (o.takes_value ? value_name : "") + "  [" + o.show(defaults) + "]";
    if (left.size() < 48) left.resize(48, ' ');
    text += left + " " + o.help + "\n";
  }
  text +=
      "\nSIGINT or SIGTERM closes every connection and stops. The metrics page answers GET /metrics\n"
      "with Prometheus text.\n";
  return text;
}

}  // namespace rf::relay
