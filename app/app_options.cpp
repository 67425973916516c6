#include "app_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "platform/backend/http_account_service.h"
#include "platform/room/region_config.h"

namespace rf::app {
namespace {

constexpr double kMaxSeconds = 1e7;

// Seconds in (0, kMaxSeconds]; "nan" and "inf" are refused.
CLI::Validator positive_seconds() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(d) || d <= 0 || d > kMaxSeconds)
          return "expected seconds above 0 and at most 1e7, got '" + v + "'";
        return "";
      },
      "SECONDS");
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

// CLI11 names a flag given a value without its dashes; say it the way the user typed it.
std::string parse_error_text(const CLI::ParseError& e) {
  std::string what = e.what();
  const std::string override_text = " was given a disallowed flag override";
  if (const auto at = what.find(override_text); at != std::string::npos && at + override_text.size() == what.size())
    what = "--" + what.substr(0, at) + " takes no value";
  return what + " (see --help)";
}

CLI::Validator non_empty() {
  return CLI::Validator([](std::string& v) -> std::string { return v.empty() ? "must not be empty" : ""; }, "");
}

CLI::Validator relay_address() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        room::Endpoint e;
        std::string error;
        return room::RegionConfig::parse_endpoint(v, e, error) ? "" : error;
      },
      "");
}

void add_options(CLI::App& app, AppOptions& o) {
  app.description("ringfire: top-down 2D multiplayer arena shooter");
  app.set_help_flag("-h,--help", "show this text");
  app.option_defaults()->always_capture_default();
  app.get_formatter()->column_width(34);
  auto flag = [&](const char* name, bool& value, const char* text) { app.add_flag(name, value, text)->disable_flag_override(); };
  flag("--headless", o.headless,
       "no window; frames advance at a fixed step (offline as fast as the CPU allows, online paced to the wall clock)");
  flag("--realtime", o.realtime, "pace headless frames to the wall clock anyway");
  app.add_option("--fps", o.fps, "frames per second of the fixed step")->check(decimal())->check(CLI::Range(1, 1000));
  app.add_option("--seconds", o.seconds, "stop after S seconds of unscaled simulated time")
      ->check(positive_seconds())
      ->default_str("until quit");
  app.add_option("--scene", o.scene, "first scene")->check(non_empty());
  flag("--offline", o.offline, "start in the room service's offline mode");
  app.add_option("--seed", o.seed, "seed of the game's random generator (printed by --verbose and in the report)")
      ->check(decimal())
      ->default_str("drawn from the system's entropy");
  app.add_option("--profile", o.profile, "folder of the preference store")
      ->check(non_empty())
      ->default_str("$XDG_DATA_HOME/ringfire, else ~/.local/share/ringfire");
  app.add_option("--report", o.report, "write a JSON summary at exit")->check(non_empty())->default_str("none");
  app.add_option("--script", o.script,
                 "UI automation, one command a line: wait S | click PATH | type PATH TEXT | select PATH INDEX | "
                 "key NAME | screenshot FILE | quit")
      ->check(CLI::ExistingFile)
      ->default_str("none");
  app.add_option("--content", o.content, "content folder")->check(non_empty())->default_str("the one built in");
  app.add_option("--relay", o.relay, "room relay (HOST:PORT or [IPV6]:PORT) for every region")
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
  flag("--autopilot", o.autopilot, "drive the local player through the normal input paths");
  app.add_option("--linger", o.linger, "after the report, stay connected S more seconds (multi-client runs)")
      ->check(positive_seconds());
  flag("--verbose", o.verbose, "echo the debug log (and the seed) to standard error");
  app.footer("exit codes: 0 ok, 1 runtime failure (content, profile, room service), 2 bad command line");
}

}  // namespace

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
  } catch (const CLI::ParseError& e) {
    r.error = parse_error_text(e);
    return r;
  }
  if (app.count("--seed") == 0) {
    r.options.seed = entropy_seed();
    r.options.seed_drawn = true;
  }
  return r;
}

uint64_t entropy_seed() {
  std::random_device device;
  return (uint64_t{device()} << 32) ^ device();
}

std::string default_profile_folder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/ringfire";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/ringfire";
  return ".ringfire";
}

}  // namespace rf::app
