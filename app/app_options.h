#pragma once
// The ringfire command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rf::app {

struct AppOptions {
  bool help = false;
  bool version = false;  // --version: print it and exit
  bool headless = false;
  bool touch = false;       // run as on a touch device: the on-screen sticks show, the mouse does not aim
  std::string screenshot;   // PNG of the last frame at exit; empty: none
  int window_width = 1280, window_height = 720;
  bool realtime = false;
  int fps = 60;
  double seconds = 0;  // 0: run until quit
  std::string scene = "room_start";
  bool offline = false;
  bool mute = false;  // no audio device, even in a window
  bool overlay = false;  // the F3 developer overlay shown from the start (window only)
  uint64_t seed = 1;
  bool seed_drawn = false;  // no --seed: `seed` came from the system's entropy
  std::string profile;  // empty: the default folder
  std::string report;
  std::string script;
  std::string content;  // empty: the built-in content folder
  std::string relay;    // HOST:PORT for every region
  std::string regions;  // region file
  std::string accounts;  // URL of the account service; empty: the headless stand-in
  bool autopilot = false;
  std::string autopilot_style = "seasoned";  // seasoned | newcomer
  std::string autopilot_login;  // NAME:PASSWORD the autopilot registers or logs in with; empty: none
  std::string reachability;     // none | lan | carrier; empty: ask the device
  bool verbose = false;
  bool dev = false;  // developer tools: the lobby's Test action (test mode, offline only)
  double linger = 0;  // seconds to stay connected after the report
  // The desktop ad host: its answer to rewarded videos (grant, fail, silent; empty: ads stay off)
  // and the store build it reports (VIVO, MI, OPPO).
  std::string ad_host;
  std::string store = "VIVO";
  std::string language;  // zh | en; empty: the profile's, else the system locale's
};

struct [[nodiscard]] ParseResult {
  AppOptions options;
  std::string error;  // non-empty: print it and exit with code 2
};

// Never exits; --help sets options.help, --version options.version.
ParseResult parse_options(const std::vector<std::string>& args);
std::string usage();
// The profile folder when --profile is not given: $XDG_DATA_HOME/ringfire, else ~/.local/share/ringfire.
std::string default_profile_folder();
// A seed from the system's entropy, for runs without --seed.
uint64_t entropy_seed();

}  // namespace rf::app
