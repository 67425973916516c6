#include "netsim_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>

#include "platform/cli/cli_checks.h"
#include "platform/cli/log_option.h"
#include "platform/cli/version_flag.h"

namespace rf::netsim {
namespace {

// One condition as given: which port (0: all), which direction, which key, what value.
struct Assignment {
  uint16_t port = 0;
  Scope scope = Scope::Both;
  std::string key;
  std::string value;
  // Precedence, lowest first: --KEY is 0, --up-KEY or --down-KEY is 1, a --port-set entry for both
  // directions is 2 and one for a single direction is 3. The port weighs 2 so that naming a port
  // beats naming a direction. finish applies in this order and lets later assignments land on top
  // of earlier ones.
  int rank() const { return (port != 0 ? 2 : 0) + (scope != Scope::Both ? 1 : 0); }
};

struct Parsed {
  std::vector<std::string> listen_ports;
  uint16_t listen_base = 0;
  uint32_t clients = 0;
  std::string relay = "127.0.0.1:7770";
  double report_interval_s = 5;
  double duration_s = 0;
  std::vector<Assignment> assignments;
  std::vector<std::string> port_sets;
};

// Accepts decimal digits and nothing else: "80x" stops before the end, "70000" exceeds the range,
// and an empty string, a sign or a leading space fails too. `out` keeps its old value on failure.
// 0 passes, as it means any free port for --listen-ports; callers that need a real port reject it
// themselves.
bool parse_port(std::string_view v, uint16_t& out) {
  unsigned n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n > 65535) return false;
  out = static_cast<uint16_t>(n);
  return true;
}

void add_options(CLI::App& app, NetsimSettings& s, Parsed& p) {
  app.description(
      "ringfire-netsim: a UDP proxy between game clients and a relay that delays, jitters, loses, duplicates,\n"
      "reorders, throttles and cuts datagrams, per direction and per client. Each client gets its own listening\n"
      "port (point its --relay at it).");
  app.set_help_flag("-h,--help", "show this text");
  cli::add_version_flag(app);
  app.option_defaults()->always_capture_default();
  app.get_formatter()->column_width(40);
  app.add_option("--relay", p.relay, "the relay HOST:PORT the datagrams go to")->check(cli::non_empty("HOST:PORT"));
  app.add_option("--bind", s.bind, "IPv4 address the clients reach the proxy on")->check(cli::non_empty("ADDR"));
  app.add_option("--listen-ports", p.listen_ports, "listening ports, one per client (0: any free port)")
      ->delimiter(',')
      ->expected(1, 64);
  cli::number(app, "listen-base", p.listen_base, "first listening port, with --clients", 1, 65535);
  cli::number(app, "clients", p.clients, "listening ports from --listen-base on", 1, 64);
  cli::number(app, "seed", s.seed, "seed of every random draw (the same seed repeats a run)", 0, UINT64_MAX);
  app.add_flag("--verbose", s.verbose, "print the counts every --report-interval-s");
  cli::add_log_level_option(app, s.log_level);
  app.add_option("--report-interval-s", p.report_interval_s, "seconds between counts with --verbose")
      ->check(cli::seconds(3600, true));
  app.add_option("--duration-s", p.duration_s, "stop after this long (0: at SIGINT or SIGTERM)")->check(cli::seconds(1e6, false));
  cli::number(app, "max-reads-per-turn", s.max_reads_per_turn, "datagrams read from one socket per turn of the loop", 1, 1u << 20);
  cli::number(app, "socket-buffer-bytes", s.socket_buffer_bytes, "UDP socket buffers (kernel caps apply)", 4096, 1u << 30);
  const std::pair<Scope, const char*> scopes[] = {{Scope::Both, ""}, {Scope::Up, "up-"}, {Scope::Down, "down-"}};
  for (const auto& [scope, prefix] : scopes) {
    for (const ConditionKey& key : condition_keys()) {
      const std::string what = scope == Scope::Both ? "both directions" : scope == Scope::Up ? "client to relay" : "relay to client";
      const std::string name = key.name;
      const Scope sc = scope;
      app.add_option_function<std::vector<std::string>>(
             std::string("--") + prefix + name,
             [&p, sc, name](const std::vector<std::string>& values) {
               for (const std::string& v : values) p.assignments.push_back({0, sc, name, v});
             },
             std::string(key.help) + " (" + what + ")")
          ->type_name(key.value_name)
          ->allow_extra_args(false)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
  }
  app.add_option("--port-set", p.port_sets,
                 "conditions of one client's port, over the others: PORT:KEY=VALUE,... (KEY as above, with up-/down- "
                 "for one direction; repeatable)")
      ->type_name("PORT:KEY=V,...")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.footer(
      "Settings: defaults first, then --KEY, then --up-KEY/--down-KEY, then --port-set (both, then one direction).\n"
      "Jitter keeps datagrams in order; --reorder holds some back so that later ones overtake them.\n"
      "--outage AT+FOR[/EVERY] counts seconds from the proxy's start. A new source on a port takes it over\n"
      "(a client that reconnects comes from a new socket) and gets a fresh socket toward the relay.\n"
      "The counts per port and direction are printed at exit (SIGINT, SIGTERM or --duration-s).\n"
      "exit codes: 0 ok, 1 could not start, 2 bad command line");
}

// Splits "7001:up-KEY=5,KEY=20" into two assignments for port 7001, one for Up and one for Both.
// Nothing after the colon gives none and still succeeds. On failure `out` keeps the items appended
// before the bad one.
bool parse_port_set(const std::string& text, std::vector<Assignment>& out, std::string& error) {
  const size_t colon = text.find(':');
  uint16_t port = 0;
  // Port 0 is refused because in an Assignment it would mean every port.
  if (colon == std::string::npos || !parse_port(std::string_view(text).substr(0, colon), port) || port == 0) {
    error = "--port-set '" + text + "': expected PORT:KEY=VALUE,...";
    return false;
  }
  std::string_view rest = std::string_view(text).substr(colon + 1);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // Without a comma the item was the last one. A trailing comma leaves `rest` empty and ends the
    // loop, while two commas in a row give an empty item, which fails for want of '='.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      error = "--port-set '" + text + "': expected KEY=VALUE, got '" + std::string(item) + "'";
      return false;
    }
    std::string_view key = item.substr(0, eq);
    // Runs before `key` is copied into the assignment, because split_scope is handed `key` itself.
    // Just the first '=' splits, so a value may contain more of them.
    const Scope scope = split_scope(key);
    out.push_back({port, scope, std::string(key), std::string(item.substr(eq + 1))});
  }
  return true;
}

// Scope::Both passes both tests and sets the two directions one after the other. If the second
// fails the first is already changed, so the caller must drop `pc`.
bool apply(PortConditions& pc, const Assignment& a, std::string& error) {
  if (a.scope != Scope::Down && !apply_condition(pc.up, a.key, a.value, error)) return false;
  if (a.scope != Scope::Up && !apply_condition(pc.down, a.key, a.value, error)) return false;
  return true;
}

bool finish(const Parsed& p, NetsimSettings& s, std::string& error) {
  const size_t colon = p.relay.rfind(':');
  if (colon == std::string::npos || colon == 0 || !parse_port(std::string_view(p.relay).substr(colon + 1), s.relay_port) ||
      s.relay_port == 0) {
    error = "--relay '" + p.relay + "': expected HOST:PORT";
    return false;
  }
  s.relay_host = p.relay.substr(0, colon);
  std::vector<uint16_t> ports;
  for (const std::string& v : p.listen_ports) {
    uint16_t port = 0;
    if (!parse_port(v, port)) {
      error = "--listen-ports: '" + v + "' is not a port";
      return false;
    }
    ports.push_back(port);
  }
  if (p.clients > 0) {
    // The last port must still fit in 16 bits: base 65500 with 36 clients ends at 65535 and
    // passes, with 37 it fails. These ports are added to those of --listen-ports, not used instead
    // of them.
    if (p.listen_base == 0 || uint32_t(p.listen_base) + p.clients - 1 > 65535) {
      error = "--clients needs a --listen-base with room for that many ports";
      return false;
    }
    for (uint32_t i = 0; i < p.clients; ++i) ports.push_back(static_cast<uint16_t>(p.listen_base + i));
  }
  if (ports.empty()) {
    error = "no listening port: give --listen-ports or --listen-base with --clients";
    return false;
  }
  // Zeros may repeat, since each asks the kernel for a free port of its own.
  for (size_t i = 0; i < ports.size(); ++i)
    for (size_t j = i + 1; j < ports.size(); ++j)
      if (ports[i] != 0 && ports[i] == ports[j]) {
        error = "port " + std::to_string(ports[i]) + " is listed twice";
        return false;
      }
  std::vector<Assignment> all = p.assignments;
  for (const std::string& text : p.port_sets)
    if (!parse_port_set(text, all, error)) return false;
  // Catches a mistyped port, which would otherwise match no port below and be ignored silently. A
  // port given as 0 can't be addressed this way, as its number isn't known yet.
  for (const Assignment& a : all)
    if (a.port != 0 && std::find(ports.begin(), ports.end(), a.port) == ports.end()) {
      error = "--port-set names port " + std::to_string(a.port) + ", which is not a listening port";
      return false;
    }
  // Stable, so that assignments of equal rank keep the order in which they were collected.
  std::stable_sort(all.begin(), all.end(), [](const Assignment& a, const Assignment& b) { return a.rank() < b.rank(); });
  s.ports.clear();
  // Each port starts from default conditions and takes the general assignments plus its own,
  // already in rank order.
  for (uint16_t port : ports) {
    PortConditions pc;
    pc.port = port;
    for (const Assignment& a : all)
      if ((a.port == 0 || a.port == port) && !apply(pc, a, error)) {
        error = (a.port ? "--port-set " + std::to_string(a.port) + ": " : std::string("--")) + error;
        return false;
      }
    s.ports.push_back(std::move(pc));
  }
  // Fractions of a millisecond are cut off: 2.5 s gives 2500.
  s.report_interval_ms = static_cast<uint32_t>(p.report_interval_s * 1000);
  s.duration_ms = static_cast<uint32_t>(p.duration_s * 1000);
  return true;
}

}  // namespace

OptionsResult parse_netsim_options(int argc, const char* const* argv, NetsimSettings& settings, std::string& error) {
  CLI::App app{"", "ringfire-netsim"};
  Parsed parsed;
  add_options(app, settings, parsed);
  switch (cli::parse_command_line(app, argc, argv, error)) {
    case cli::ParseOutcome::Help: return OptionsResult::Help;
    case cli::ParseOutcome::Version: return OptionsResult::Version;
    case cli::ParseOutcome::Error: return OptionsResult::Error;
    case cli::ParseOutcome::Run: break;
  }
  return finish(parsed, settings, error) ? OptionsResult::Run : OptionsResult::Error;
}

std::string netsim_help_text() {
  // Fresh objects, so the defaults shown are the built-in ones. They are declared before `app`,
  // which refers to them, and so outlive it.
  NetsimSettings defaults;
  Parsed parsed;
  CLI::App app{"", "ringfire-netsim"};
  add_options(app, defaults, parsed);
  return app.help();
}

}  // namespace rf::netsim
