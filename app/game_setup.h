#pragma once
// The one place the game is put together on an engine: resource loaders, every subsystem's
// component types, the layer table, the physics and room service modules, the catalogue and the
// templates check. The executable, the tests and the benchmarks all call set_up_game, so a
// behaviour registered here is everywhere at once.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/device/reachability.h"
#include "platform/device/url_opener.h"

#include "platform/engine/engine.h"

namespace rf::app {

struct GameSetup {
  std::string relay;         // HOST:PORT for every region; empty: the region file or the defaults
  std::string regions_file;  // region table; empty: every region on 127.0.0.1
  bool offline = false;      // start in the room service's offline mode, and keep it at the start screen
  std::string accounts_url;  // the account service; empty: the headless stand-in (never initialised)
  std::string profile_folder;  // where an account's session is kept across runs; empty: it lasts one run
  std::string ad_host;       // the desktop ad host's answer to rewarded videos: grant, fail, silent; empty: ads off
  std::string store = "VIVO";  // the store build the desktop ad host reports: VIVO, MI or OPPO
  bool keep_log = true;      // false: the ad controller switches the debug log off when it starts
  bool dev = false;          // a --dev run: the developer tools (arena/test_mode.h)
  std::string language;      // "zh" or "en" (--lang, then remembered); empty: the profile's, else `locale`'s
  std::string locale;        // the system's locale name; empty: Chinese unless the profile says otherwise
  // Copied into the engine's reachability once a second; null: the engine's flag is left as it is.
  std::shared_ptr<device::Reachability> reachability;
  // Opens web addresses (the rate button's store page); null: the desktop opener (xdg-open).
  std::shared_ptr<device::UrlOpener> url_opener;
};

// Registers the component types of the platform and of every game subsystem.
void register_game_components(ComponentRegistry& registry);

// The templates the game's behaviours make by fixed name, each with the subsystem that makes it.
struct SpawnedTemplate {
  std::string name;
  std::string subsystem;
};
std::vector<SpawnedTemplate> spawned_templates();

// A subsystem's sections of the --report summary.
using ReportHook = void (*)(Engine& engine, nlohmann::json& report);
struct SubsystemReport {
  std::string subsystem;
  ReportHook add;
};
// Every subsystem's report hook, in the order of the subsystems.
std::vector<SubsystemReport> subsystem_reports();

// Returns false with `error` set when the content or the region table is unusable: the layer
// table, the remote calls, the catalogue, or any template the scenes, the catalogue or the
// behaviours name.
[[nodiscard]] bool set_up_game(Engine& engine, const GameSetup& setup, std::string& error);

// The name of the file in the profile folder that keeps an account's session (owner-only).
inline constexpr const char* kSessionFileName = "account_session";

// At the end of a run: sends what the account has not confirmed yet and waits for the answer, at
// most `max_seconds` of wall-clock time. What is still unsent is kept as owed for the next run.
void finish_accounts(Engine& engine, double max_seconds = 2);

}  // namespace rf::app
