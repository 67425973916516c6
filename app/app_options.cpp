#include "app_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "platform/backend/http_account_service.h"
#include "platform/cli/cli_checks.h"
#include "platform/cli/version_flag.h"
#include "platform/device/reachability.h"
#include "platform/room/region_config.h"

namespace rf::app {
namespace {

// Upper bound shared by the checks of --seconds and --linger.
constexpr double kMaxSeconds = 1e7;

// CLI11 takes an empty string as acceptance and other text as the error. The parsed endpoint is
// dropped: this only tests the value, and the option keeps its text.
CLI::Validator relay_address() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        room::Endpoint e;
        std::string error;
        return room::RegionConfig::parse_endpoint(v, e, error) ? "" : error;
      },
      "");
}

CLI::Validator reach_value() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        return device::parse_reach(v) ? "" : "expected none, lan or carrier, got '" + v + "'";
      },
      "none|lan|carrier");
}

// NAME:PASSWORD, both non-empty. The password never appears in the error text.
CLI::Validator login_pair() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        // Only the first colon splits, so a password may hold more of them: "ann:a:b" is the name
        // "ann" with the password "a:b". "ann:" fails because its colon is the last character.
        const auto colon = v.find(':');
        return colon == std::string::npos || colon == 0 || colon + 1 == v.size() ? "expected NAME:PASSWORD" : "";
      },
      "");
}

// WIDTHxHEIGHT, each side 64..8192.
CLI::Validator window_size() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        const auto x = v.find('x');
        int w = 0, h = 0;
        if (x == std::string::npos) return "expected WIDTHxHEIGHT, got '" + v + "'";
        // from_chars stops at the first character that is not part of the number, so the end
        // pointers are compared as well: "800x600" passes, while "800x600px" leaves the second
        // pointer short of the end and is refused.
        const auto [pw, ew] = std::from_chars(v.data(), v.data() + x, w);
        const auto [ph, eh] = std::from_chars(v.data() + x + 1, v.data() + v.size(), h);
        if (ew != std::errc() || eh != std::errc() || pw != v.data() + x || ph != v.data() + v.size())
          return "expected WIDTHxHEIGHT, got '" + v + "'";
        if (w < 64 || h < 64 || w > 8192 || h > 8192) return "each side must be 64..8192, got '" + v + "'";
        return "";
      },
      "WxH");
}

void add_options(CLI::App& app, AppOptions& o) {
  app.description("ringfire: top-down 2D multiplayer arena shooter");
  app.set_help_flag("-h,--help", "show this text");
  cli::add_version_flag(app);
  app.option_defaults()->always_capture_default();
  app.get_formatter()->column_width(34);
  auto flag = [&](const char* name, bool& value, const char* text) { app.add_flag(name, value, text)->disable_flag_override(); };
  flag("--headless", o.headless,
       "no window (also when no display is found); frames advance at a fixed step (offline as fast as the CPU "
       "allows, online paced to the wall clock)");
  flag("--realtime", o.realtime, "pace headless frames to the wall clock anyway");
  flag("--touch", o.touch,
       "play as on a touch device: the on-screen sticks \"Move\" and \"Atk\" show and take the mouse or fingers");
  app.add_option("--screenshot", o.screenshot, "write a PNG of the last frame at exit")
      ->check(cli::non_empty())
      ->default_str("none");
  app.add_option_function<std::string>(
         "--window-size",
         [&o](const std::string& v) {
           o.window_width = std::stoi(v.substr(0, v.find('x')));
           o.window_height = std::stoi(v.substr(v.find('x') + 1));
         },
         "the window's first size, WIDTHxHEIGHT")
      ->check(window_size())
      ->default_str("1280x720");
  app.add_option("--fps", o.fps, "frames per second of the fixed step")->check(cli::decimal())->check(CLI::Range(1, 1000));
  app.add_option("--seconds", o.seconds, "stop after S seconds of unscaled simulated time")
      ->check(cli::seconds(kMaxSeconds, true))
      ->default_str("until quit");
  app.add_option("--scene", o.scene, "first scene")->check(cli::non_empty());
  flag("--offline", o.offline, "start in the room service's offline mode");
  flag("--mute", o.mute, "no sound: the audio device is not opened");
  flag("--overlay", o.overlay, "show the developer overlay (F3) from the start");
  app.add_option("--seed", o.seed, "seed of the game's random generator (printed by --verbose and in the report)")
      ->check(cli::decimal())
      ->default_str("drawn from the system's entropy");
  app.add_option("--profile", o.profile, "folder of the preference store")
      ->check(cli::non_empty())
      ->default_str("$XDG_DATA_HOME/ringfire, else ~/.local/share/ringfire");
  app.add_option("--report", o.report, "write a JSON summary at exit")->check(cli::non_empty())->default_str("none");
  app.add_option("--script", o.script,
                 "UI automation, one command a line: wait S | await PATH S | await-number PATH N S | click PATH | "
                 "type PATH TEXT | "
                 "open PATH | select PATH INDEX | "
                 "key NAME | screenshot FILE | quit")
      ->check(CLI::ExistingFile)
      ->default_str("none");
  app.add_option("--content", o.content, "content folder (scenes, templates, sprites, sounds, texts)")
      ->check(cli::non_empty())
      ->default_str("../share/ringfire beside the executable's folder, else $RINGFIRE_CONTENT, else the source tree's");
  app.add_option("--relay", o.relay, "room relay (HOST:PORT or [IPV6]:PORT over ENet, ws://HOST:PORT over WebSocket) for every region")
      ->check(relay_address())
      ->default_str("per region, from --regions");
  app.add_option("--regions", o.regions, "region file mapping region codes to relays")
      ->check(CLI::ExistingFile)
      ->default_str("every region on 127.0.0.1:7770");
  app.add_option("--accounts", o.accounts, "URL of a ringfire-accounts service (http://HOST:PORT)")
      ->check(CLI::Validator(
          [](std::string& v) -> std::string {
            return backend::HttpAccountService::usable_url(v) ? "" : "expected an http:// or https:// URL, got '" + v + "'";
          },
          "URL"))
      ->default_str("none: accounts are unavailable");
  app.add_option("--autopilot", o.autopilot_style,
                 "drive the local player through the normal input paths, as a seasoned player (hunts, leaves every "
                 "other match early) or as a newcomer (walks to the crates it sees, builds the cheapest shooters, "
                 "fights what comes, closes the hints)")
      ->expected(0, 1)
      ->check(CLI::IsMember({"seasoned", "newcomer"}))
      ->default_str("seasoned");
  app.add_option("--autopilot-login", o.autopilot_login,
                 "with --autopilot, register or log in through the account panel first (NAME:PASSWORD)")
      ->check(login_pair())
      ->default_str("none");
  app.add_option("--reachability", o.reachability, "internet reachability the game sees")
      ->check(reach_value())
      ->default_str("asked of the device");
  app.add_option("--lang", o.language, "interface language, remembered in the profile")
      ->check(CLI::IsMember({"zh", "en"}))
      ->default_str("the profile's, else the system locale's, else zh");
  app.add_option("--linger", o.linger, "after the report, stay connected S more seconds (multi-client runs)")
      ->check(cli::seconds(kMaxSeconds, true));
  flag("--dev", o.dev,
       "developer tools: the lobby's Test action, whose next offline game has every hero, 99999 box points and "
       "starts at the centre (never in an online room)");
  flag("--verbose", o.verbose, "echo the debug log (and the seed) to standard error, and keep it on: normal play writes none");
  // The desktop stand-in for the phone's host activity.
  app.add_option("--ad-host", o.ad_host, "turn rewarded videos on and answer each one")
      ->check(CLI::IsMember({"grant", "fail", "silent"}))
      ->default_str("ads off, every reward granted at once");
  app.add_option("--store", o.store, "the store build the ad host reports")->check(CLI::IsMember({"VIVO", "MI", "OPPO"}));
  app.footer(
      "files written (--report, --screenshot, the script's screenshot): a regular file is replaced whole, a\n"
      "  symlink's file is replaced and the link kept, a character device or a FIFO with a reader is written in\n"
      "  place; a dangling symlink, a folder or a FIFO nobody reads is refused\n"
      "files read (content, --script, --regions): regular files or symlinks to them only\n"
      "RINGFIRE_CONTENT: the content folder when neither --content nor an installed one is found\n"
      "SIGINT/SIGTERM: stop after the frame (the report is still written); a second one ends the game at once\n"
      "exit codes: 0 ok, 1 runtime failure (content, profile, room service, a file not written), 2 bad command line");
}

}  // namespace

// Nothing is parsed here: a fresh AppOptions serves only to supply the defaults shown.
std::string usage() {
  AppOptions o;
  CLI::App app{"", "ringfire"};
  add_options(app, o);
  return app.help();
}

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult r;
  CLI::App app{"", "ringfire"};
  add_options(app, r.options);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes the arguments last first
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    r.options.help = true;
    return r;
  } catch (const CLI::CallForVersion&) {
    r.options.version = true;
    return r;
  } catch (const CLI::ParseError& e) {
    r.error = cli::parse_error_text(e);
    return r;
  }
  r.options.autopilot = app.count("--autopilot") > 0;
  if (app.count("--seed") == 0) {
    r.options.seed = entropy_seed();
    r.options.seed_drawn = true;
  }
  return r;
}

uint64_t entropy_seed() {
  std::random_device device;
  // One draw fills the upper 32 bits and the other the lower 32; the xor merges them because the
  // shifted value has zeros in its lower half.
  return (uint64_t{device()} << 32) ^ device();
}

// A variable that is set but empty is treated as unset. With neither variable usable, the folder
// is relative to the working directory.
std::string default_profile_folder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/ringfire";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/ringfire";
  return ".ringfire";
}

}  // namespace rf::app
