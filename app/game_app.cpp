#include "game_app.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "app/app_sound.h"
#include "app/autopilot.h"
#include "app/ui_language.h"
#include "app/frame_report.h"
#include "app/game_front.h"
#include "app/platform_parts.h"
#include "app/window_run.h"
#include "app/game_setup.h"
#include "app/ui_script.h"
#include "platform/cli/content_dir.h"
#include "platform/engine/profile_store.h"
#include "platform/engine/quit_request.h"
#include "platform/render/headless_renderer.h"
#include "data/Scr_GameData.h"
#include "data/pref_keys.h"
#include "platform/room/room_client.h"

namespace rf::app {
namespace {

// A volatile sig_atomic_t is a type the language lets a signal handler write. The handler does
// nothing else; the loops poll the flag and end between frames.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// SIGINT and SIGTERM ask the game to stop: start-up ends at its next step, a running game after
// the frame (the report and screenshot are still written). The handler is one-shot, so a second
// signal ends the process at once, whatever it waits on. A file size limit (ulimit -f) fails the
// write that meets it, with a message, instead of killing the game.
void install_signals() {
  struct sigaction stop {};
  stop.sa_handler = on_signal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESETHAND | SA_RESTART;
  ::sigaction(SIGINT, &stop, nullptr);
  ::sigaction(SIGTERM, &stop, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool stopped_while_starting() {
  if (!g_stop) return false;
  std::fprintf(stderr, "ringfire: stopped by a signal while starting\n");
  return true;
}

// The content folder (platform/cli/content_dir.h), or empty after saying why there is none: a
// copied binary without its share/ringfire, a source tree moved away.
std::string content_folder(const AppOptions& o) {
  const ContentDir dir = find_content_dir(o.content);
  std::error_code ec;
  if (std::filesystem::is_directory(dir.path, ec)) {
    if (o.verbose) std::fprintf(stderr, "ringfire: content from %s (%s)\n", dir.path.c_str(), dir.from.c_str());
    return dir.path;
  }
  std::string tried;
  for (const std::string& t : dir.tried) tried += ", nor " + t;
  std::fprintf(stderr, "ringfire: no content folder: %s (%s) does not exist%s; give --content DIR or set RINGFIRE_CONTENT\n",
               dir.path.c_str(), dir.from.c_str(), tried.c_str());
  return {};
}

// Opens the profile; a damaged store is kept aside and a fresh one started, and a profile that
// cannot be written is played from memory, loudly.
std::unique_ptr<PreferenceStore> open_profile(const AppOptions& o, std::string&) {
  const std::string folder = o.profile.empty() ? default_profile_folder() : o.profile;
  SqlitePreferenceSettings settings;
  settings.log = [](std::string_view line) { std::fprintf(stderr, "ringfire: %.*s\n", int(line.size()), line.data()); };
  ProfileStore profile = open_platform_profile(folder, settings);
  for (const std::string& notice : profile.notices) std::fprintf(stderr, "ringfire: %s\n", notice.c_str());
  return std::move(profile.store);
}

// The lobby normally names the player; a run that starts in a match uses the stored name or a guest one.
void name_player(Engine& engine) {
  // A number is drawn from the engine's generator only when no name is stored, so a stored name
  // leaves that sequence untouched. The guest name goes to the room client and is not written to
  // the preferences here.
  std::string name = engine.prefs().get_string(pref::kName);
  if (name.empty()) name = "gust" + std::to_string(engine.random().range(100, 1000));
  if (auto* rc = engine.module<room::RoomClient>()) rc->set_nickname(name);
}

// The lobby normally connects before a match; a run that starts in a match scene does it here.
// The dice board is played alone: it needs no room service and no wall clock.
bool is_board_scene(const std::string& scene) { return scene == "room_dice"; }
// A match is defined by exclusion: whatever is not one of the three names counts as one. A new
// scene that needs neither a player name nor a connection has to be added here, or run_game will
// try to connect for it first.
bool is_match_scene(const std::string& scene) {
  return scene != "room_start" && scene != "room_name" && !is_board_scene(scene);
}

// Starts the connection, then runs engine frames until the client is in the service's lobby. False
// means the reason is already on stderr, so the caller just exits.
bool connect_first(Engine& engine, const AppOptions& o) {
  room::RoomClient* rc = engine.module<room::RoomClient>();
  Scr_GameData* data = Scr_GameData::In(engine);
  std::string region = engine.prefs().get_string(pref::kServer);
  if (region.empty()) region = "eu";
  if (!rc || !data || !rc->connect(region, data->verRelay)) {
    std::fprintf(stderr, "ringfire: cannot start connecting to region \"%s\"\n", region.c_str());
    if (o.relay.rfind('[', 0) == 0)
      std::fprintf(stderr, "ringfire: %s is an IPv6 address; the ENet transport reaches IPv4 relays only\n",
                   o.relay.c_str());
    return false;
  }
  using Clock = std::chrono::steady_clock;
  // The limit is 15 seconds of real time on a steady clock, so changing the system time neither
  // shortens nor stretches the wait.
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!rc->in_lobby() && Clock::now() < deadline && !g_stop) {
    engine.frame();
    // Tested after the frame, so a connection that has failed ends the wait at once instead of
    // running to the deadline.
    if (rc->state() == room::ConnectionState::Disconnected) break;
    std::this_thread::sleep_for(std::chrono::duration<double>(engine.step()));
  }
  // The loop can end by success, deadline, signal or disconnect; this one test tells success from
  // the rest.
  if (rc->in_lobby()) return true;
  std::fprintf(stderr, "ringfire: could not reach the room service for region \"%s\" (%s)\n", region.c_str(),
               std::string(rc->state_name()).c_str());
  if (!o.relay.empty()) std::fprintf(stderr, "ringfire: is ringfire-relay running at %s?\n", o.relay.c_str());
  return false;
}

// Say once on stderr why the room service went away; a leave the game asked for (Back, a region
// change, the loading screen) is no loss and says nothing.
void note_lost_service(Engine& engine) {
  room::RoomClient* rc = engine.module<room::RoomClient>();
  if (!rc) return;
  const std::optional<room::DisconnectCause> loss = rc->take_loss();
  if (!loss) return;
  std::string cause(room::disconnect_cause_name(*loss));
  if (!rc->last_disconnect_reason().empty()) cause += " (" + rc->last_disconnect_reason() + ")";
  std::fprintf(stderr, "ringfire: lost the room service: %s\n", cause.c_str());
}

// The headless loop: frames at the fixed step, as fast as the CPU allows unless paced.
void run_headless_loop(GameRun& run) {
  const AppOptions& o = run.options;
  // Online, the relay and the other peers live on the wall clock.
  const bool paced = o.realtime || (!o.offline && !is_board_scene(o.scene));
  using Clock = std::chrono::steady_clock;
  // Frames are held to a schedule counted from this moment, not given a fixed sleep each. After a
  // slow frame the next deadlines may already be past, so the loop catches up instead of drifting.
  const auto start = Clock::now();
  while (!g_stop && step_game(run)) {
    if (paced)
      std::this_thread::sleep_until(start + std::chrono::duration<double>(run.engine.clock().unscaled_time()));
  }
}

// Every subsystem's sections of the report, then the run's own: its seed and its sound output (the
// window adds its figures when there is one).
void add_report_sections(FrameReport& report, Engine& engine, const AppOptions& o) {
  for (const SubsystemReport& part : subsystem_reports())
    report.add_contributor([&engine, add = part.add](nlohmann::json& r) { add(engine, r); });
  report.add_contributor([seed = o.seed](nlohmann::json& r) { r["seed"] = seed; });
  report.add_contributor([&engine](nlohmann::json& r) { add_sound_report(engine, r); });
}

// After the frames: the accounts' last word, the screenshot, the report, then the window closes and
// the run lingers if asked.
int finish_run(GameRun& run, std::unique_ptr<GameFront>& front, render::HeadlessRenderer& pictures) {
  Engine& engine = run.engine;
  const AppOptions& o = run.options;
  FrameReport& report = run.report;
  std::string error;
  finish_accounts(engine);
  bool written = true;
  if (!o.screenshot.empty()) {
    const bool shot = front ? front->capture(engine, o.screenshot, error) : pictures.screenshot(engine, o.screenshot, error);
    if (!shot) std::fprintf(stderr, "ringfire: --screenshot: %s\n", error.c_str());
    written = shot;
  }
  if (!o.report.empty() && !report.write(engine, o.report, error)) {
    std::fprintf(stderr, "ringfire: %s\n", error.c_str());
    return 1;
  }
  if (!written) return 1;
  front.reset();  // the window closes before the lingering frames
  run.front = nullptr;
  using Clock = std::chrono::steady_clock;
  // Stay in the room a little longer, so peers that end at nearly the same moment still see us.
  const auto linger_until = Clock::now() + std::chrono::duration<double>(o.linger);
  while (!g_stop && Clock::now() < linger_until) {
    engine.frame();
    std::this_thread::sleep_for(std::chrono::duration<double>(engine.step()));
  }
  return 0;
}

}  // namespace

bool step_game(GameRun& run) {
  Engine& engine = run.engine;
  run.script.run_due(engine, run.script_errors);
  for (const auto& e : run.script_errors) std::fprintf(stderr, "ringfire: %s\n", e.c_str());
  run.script_errors.clear();
  if (run.script.quit_requested()) return false;
  if (run.front) run.front->before_step(engine);
  if (run.pilot) run.pilot->before_frame(engine);
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  engine.frame();
  run.report.record_frame(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  note_lost_service(engine);
  if (quit_requested(engine)) return false;
  return !(run.options.seconds > 0 && engine.clock().unscaled_time() + 1e-9 >= run.options.seconds);
}

int run_game(const AppOptions& o) {
  const auto started = std::chrono::steady_clock::now();
  install_signals();
  std::vector<ScriptCommand> commands;
  std::string error;
  if (!o.script.empty() && !load_script(o.script, commands, error)) {
    std::fprintf(stderr, "ringfire: %s\n", error.c_str());
    return 2;
  }
  if (stopped_while_starting()) return 1;
  auto prefs = open_profile(o, error);
  if (!prefs) {
    std::fprintf(stderr, "ringfire: cannot open the profile: %s\n", error.c_str());
    return 1;
  }
  EngineConfig config;
  config.content_root = content_folder(o);
  if (config.content_root.empty()) return 1;
  config.seed = o.seed;
  config.step = 1.0 / o.fps;
  // The window opens first, so it is up while the content loads.
  std::unique_ptr<GameFront> front = open_front(o, config.content_root, started);
  if (o.touch || (front && front->has_touch())) config.platform = PlatformKind::android;
  Engine engine(config, std::move(prefs));
  auto renderer = std::make_unique<render::HeadlessRenderer>();
  render::HeadlessRenderer* pictures = renderer.get();
  engine.add_module(std::move(renderer));
  // Sound plays on the device only in a window; the F3 overlay is one of the window's layers.
  install_sound(engine, front && !o.mute);
  if (front) front->attach(engine);
  engine.log().set_echo(o.verbose);
  // Printed so that a run with a drawn seed can be repeated with --seed.
  if (o.verbose) std::fprintf(stderr, "ringfire: seed %llu%s\n", static_cast<unsigned long long>(o.seed),
                              o.seed_drawn ? " (drawn; repeat with --seed)" : "");
  GameSetup setup{.relay = o.relay, .regions_file = o.regions, .offline = o.offline,
                  .accounts_url = o.accounts, .profile_folder = o.profile.empty() ? default_profile_folder() : o.profile,
                  .ad_host = o.ad_host, .store = o.store, .keep_log = o.verbose,
                  .dev = o.dev, .language = o.language, .locale = system_locale()};
  if (const auto reach = device::parse_reach(o.reachability))
    setup.reachability = std::make_shared<device::FixedReachability>(*reach);
  else
    setup.reachability = std::make_shared<device::InterfaceReachability>();
  if (!set_up_game(engine, setup, error)) {
    std::fprintf(stderr, "ringfire: content error: %s\n", error.c_str());
    return 1;
  }
  install_platform_parts(engine);
  if (stopped_while_starting()) return 1;
  if (!engine.content().has_scene(o.scene)) {
    std::fprintf(stderr, "ringfire: --scene: unknown scene \"%s\" (no scenes/%s.json in %s)\n", o.scene.c_str(),
                 o.scene.c_str(), config.content_root.c_str());
    return 2;
  }
  if (is_match_scene(o.scene)) name_player(engine);
  if (!o.offline && is_match_scene(o.scene) && !connect_first(engine, o)) return 1;
  if (stopped_while_starting()) return 1;
  if (!engine.load_scene_now(o.scene)) {
    std::fprintf(stderr, "ringfire: cannot load scene \"%s\": %s\n", o.scene.c_str(),
                 engine.log().recent().empty() ? "" : engine.log().recent().back().c_str());
    return 1;
  }

  FrameReport report;
  UiScript script(std::move(commands), [&engine, pictures, &front](const std::string& file, std::string& error) {
    return front ? front->capture(engine, file, error) : pictures->screenshot(engine, file, error);
  });
  add_report_sections(report, engine, o);
  std::optional<Autopilot> pilot;
  if (o.autopilot) {
    AutopilotSettings pilot_settings;
    pilot_settings.login = o.autopilot_login;
    pilot_settings.newcomer = o.autopilot_style == "newcomer";
    pilot.emplace(o.seed, pilot_settings);
  }
  GameRun run{engine, o, script, pilot, report, front.get()};
  // A front whose frames outlive its run() (the browser's animation frames) calls this itself.
  run.finish = [&run, &front, pictures] { return finish_run(run, front, *pictures); };
  if (front) {
    front->add_report(report);
    front->run(run, g_stop);
  } else {
    run_headless_loop(run);
  }
  return run.finish();
}

}  // namespace rf::app
