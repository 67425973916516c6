#include "app_options.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

namespace rf::app {
namespace {

bool parse_int(const std::string& s, long long lo, long long hi, long long& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && out >= lo && out <= hi;
}

bool parse_seconds(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && out > 0 && out <= 1e7;
}

}  // namespace

std::string usage() {
  return R"(ringfire: top-down 2D multiplayer arena shooter

usage: ringfire [options]

  --help              show this text
  --headless          no window; frames advance at a fixed step (offline as fast as the CPU
                      allows, online paced to the wall clock)
  --realtime          pace headless frames to the wall clock anyway
  --fps N             frames per second of the fixed step (1..1000, default 60)
  --seconds S         stop after S seconds of unscaled simulated time
  --scene NAME        first scene (default room_start)
  --offline           start in the room service's offline mode
  --seed N            seed of the game's random generator (default 1)
  --profile DIR       folder of the preference store (default $XDG_DATA_HOME/ringfire)
  --report FILE       write a JSON summary at exit
  --script FILE       UI automation, one command a line:
                        wait S | click PATH | type PATH TEXT | select PATH INDEX |
                        key NAME | screenshot FILE | quit
  --content DIR       content folder (default: the one built in)
  --relay HOST:PORT   room relay to use for every region
  --regions FILE      region file mapping region codes to relays
  --autopilot         drive the local player through the normal input paths
  --linger S          after the report, stay connected S more seconds (multi-client runs)
  --verbose           echo the debug log to standard error (and keep it on: normal play writes none)
  --ad-host ANSWER    the desktop ad host turns rewarded videos on and answers each one:
                      grant | fail | silent (default: ads off, every reward granted at once)
  --store BUILD       the store build the ad host reports: VIVO | MI | OPPO (default VIVO)

exit codes: 0 ok, 1 runtime failure (content, profile), 2 bad command line
)";
}

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult r;
  AppOptions& o = r.options;
  using Flag = std::function<bool(AppOptions&)>;
  using Valued = std::function<bool(AppOptions&, const std::string&)>;
  const std::map<std::string, Flag> flags = {
      {"--help", [](AppOptions& x) { return x.help = true; }},
      {"-h", [](AppOptions& x) { return x.help = true; }},
      {"--headless", [](AppOptions& x) { return x.headless = true; }},
      {"--realtime", [](AppOptions& x) { return x.realtime = true; }},
      {"--offline", [](AppOptions& x) { return x.offline = true; }},
      {"--autopilot", [](AppOptions& x) { return x.autopilot = true; }},
      {"--verbose", [](AppOptions& x) { return x.verbose = true; }},
  };
  const std::map<std::string, Valued> valued = {
      {"--fps", [](AppOptions& x, const std::string& v) { long long n; return parse_int(v, 1, 1000, n) && (x.fps = int(n), true); }},
      {"--seconds", [](AppOptions& x, const std::string& v) { return parse_seconds(v, x.seconds); }},
      {"--scene", [](AppOptions& x, const std::string& v) { return !v.empty() && (x.scene = v, true); }},
      {"--seed", [](AppOptions& x, const std::string& v) { long long n; return parse_int(v, 0, INT64_MAX, n) && (x.seed = uint64_t(n), true); }},
      {"--profile", [](AppOptions& x, const std::string& v) { return !v.empty() && (x.profile = v, true); }},
      {"--report", [](AppOptions& x, const std::string& v) { return !v.empty() && (x.report = v, true); }},
      {"--script", [](AppOptions& x, const std::string& v) { return !v.empty() && (x.script = v, true); }},
      {"--content", [](AppOptions& x, const std::string& v) { return !v.empty() && (x.content = v, true); }},
      {"--relay", [](AppOptions& x, const std::string& v) { return v.find(':') != std::string::npos && (x.relay = v, true); }},
      {"--linger", [](AppOptions& x, const std::string& v) { return parse_seconds(v, x.linger); }},
      {"--regions", [](AppOptions& x, const std::string& v) { return !v.empty() && (x.regions = v, true); }},
      // The desktop ad host.
      {"--ad-host", [](AppOptions& x, const std::string& v) { return (v == "grant" || v == "fail" || v == "silent") && (x.ad_host = v, true); }},
      {"--store", [](AppOptions& x, const std::string& v) { return (v == "VIVO" || v == "MI" || v == "OPPO") && (x.store = v, true); }},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    if (auto f = flags.find(arg); f != flags.end()) {
      if (has_value) return {o, "option " + arg + " takes no value"};
      f->second(o);
      continue;
    }
    auto v = valued.find(arg);
    if (v == valued.end()) return {o, "unknown option '" + args[i] + "' (see --help)"};
    if (!has_value) {
      if (i + 1 >= args.size()) return {o, "option " + arg + " needs a value"};
      value = args[++i];
    }
    if (!v->second(o, value)) return {o, "bad value '" + value + "' for " + arg + " (see --help)"};
  }
  return r;
}

std::string default_profile_folder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/ringfire";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/ringfire";
  return ".ringfire";
}

}  // namespace rf::app
