#include "game_setup.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "ads/ads_report.h"
#include "ads/install_ads.h"
#include "ads/register_ads.h"
#include "app/net_report.h"
#include "app/template_check.h"
#include "app/ui_language.h"
#include "arena/arena_report.h"
#include "arena/hud_report.h"
#include "arena/register_arena.h"
#include "arena/test_mode.h"
#include "call_table_file.h"
#include "dice/dice_report.h"
#include "dice/register_dice.h"
#include "data/Scr_GameData.h"
#include "lobby/Scr_RM_Start.h"
#include "lobby/account_session.h"
#include "lobby/lobby_report.h"
#include "lobby/register_lobby.h"
#include "platform/backend/headless_account_service.h"
#include "platform/backend/http_account_service.h"
#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"
#include "platform/physics/physics3d_components.h"
#include "platform/physics/physics_components.h"
#include "platform/room/room_client.h"

namespace rf::app {
namespace {

// One part of the game: its component types, the templates its behaviours make by fixed name, and
// its sections of the --report summary. A part without one of them leaves it null.
struct Subsystem {
  const char* name;
  void (*register_components)(ComponentRegistry&);
  std::vector<std::string> (*spawned_templates)();
  ReportHook add_report;
};

// Every game subsystem, once. A new one (dice, ads) is one more line here; the executable, the
// tests and the benchmarks pick it up unchanged.
constexpr Subsystem kSubsystems[] = {
    {"room", room::register_room_components, nullptr,
     [](Engine& e, nlohmann::json& r) {
       add_room_report(e, r);
       add_net_report(e, r);
     }},
    {"lobby", register_lobby_components, lobby_spawned_templates,
     [](Engine& e, nlohmann::json& r) {
       add_lobby_report(e, r);
       add_account_report(e, r);
     }},
    {"arena", register_arena_components, arena_spawned_templates,
     [](Engine& e, nlohmann::json& r) {
       add_arena_report(e, r);
       add_outcome_report(e, r);
       add_hud_report(e, r);
     }},
    {"ads", register_ads_components, ads_spawned_templates, add_ads_report},
    {"dice", register_dice_components, dice_spawned_templates, add_dice_report},
};

// The game's table of remote calls (content/net/calls.json), which the relay enforces as well.
bool load_calls(Engine& engine, room::SharedCallTable& calls, std::string& error) {
  calls = room::load_call_table((std::filesystem::path(engine.content().root()) / "net" / "calls.json").string(), error);
  return calls != nullptr;
}

// The single read of layers.json; the engine and physics share the table.
bool load_layers(Engine& engine, std::string& error) {
  try {
    std::optional<Layers> layers = Layers::from_json(engine.content().read_json("layers.json"), error);
    if (!layers) {
      error = "layers.json: " + error;
      return false;
    }
    engine.set_layers(std::move(*layers));
    return true;
  } catch (const ContentError& e) {
    error = e.what();
    return false;
  }
}

bool region_table(const GameSetup& setup, room::RegionConfig& regions, std::string& error) {
  regions = room::RegionConfig::defaults();
  if (!setup.regions_file.empty() && !room::RegionConfig::load(setup.regions_file, regions, error)) return false;
  if (!setup.relay.empty()) {
    room::Endpoint relay;
    if (!room::RegionConfig::parse_endpoint(setup.relay, relay, error)) return false;
    regions.override_all(relay);
  }
  return true;
}

// The accounts client lives in the engine's singletons; its completions are run here, before
// each frame, on the main thread.
// The session keeper follows at once, so an answer is acted on in the frame it arrives.
class AccountCompletions : public EngineModule {
 public:
  void before_frame(Engine& engine) override {
    if (auto* accounts = engine.singletons().get<backend::AccountService>()) accounts->deliver_completions();
    if (auto* session = AccountSession::In(engine)) session->tick(engine);
  }
};

// The file that keeps an account's session across runs, in the profile folder.
std::string session_file(const std::string& profile_folder) {
  if (profile_folder.empty()) return {};
  return (std::filesystem::path(profile_folder) / kSessionFileName).string();
}

void install_accounts(Engine& engine, const std::string& url, const std::string& profile_folder) {
  if (url.empty())
    engine.singletons().set<backend::AccountService>(std::make_shared<backend::HeadlessAccountService>());
  else
    engine.singletons().set<backend::AccountService>(std::make_shared<backend::HttpAccountService>(
        backend::HttpAccountSettings{.url = url, .session_file = session_file(profile_folder)}));
  AccountSession::install(engine);
  engine.add_module(std::make_unique<AccountCompletions>());
}

// The device's answer, asked once a second of real time (asking can cost a system call).
class ReachabilityWatch : public EngineModule {
 public:
  explicit ReachabilityWatch(std::shared_ptr<device::Reachability> source) : source_(std::move(source)) {}
  void before_frame(Engine& engine) override {
    const double now = engine.clock().unscaled_time();
    if (now < next_) return;
    next_ = now + 1;
    engine.set_internet_reachable(source_->reach() != device::NetworkReach::none);
  }

 private:
  std::shared_ptr<device::Reachability> source_;
  double next_ = -1;
};

}  // namespace

void register_game_components(ComponentRegistry& registry) {
  phys::register_physics_components(registry);
  phys::register_3d_components(registry);
  for (const Subsystem& s : kSubsystems)
    if (s.register_components) s.register_components(registry);
}

std::vector<SpawnedTemplate> spawned_templates() {
  std::vector<SpawnedTemplate> out;
  for (const Subsystem& s : kSubsystems)
    if (s.spawned_templates)
      for (std::string& name : s.spawned_templates()) out.push_back({std::move(name), s.name});
  return out;
}

std::vector<SubsystemReport> subsystem_reports() {
  std::vector<SubsystemReport> out;
  for (const Subsystem& s : kSubsystems)
    if (s.add_report) out.push_back({s.name, s.add_report});
  return out;
}

bool set_up_game(Engine& engine, const GameSetup& setup, std::string& error) {
  Scr_GameData::register_loader(engine.content());
  register_game_components(engine.registry());
  if (!load_layers(engine, error)) return false;
  if (!install_ui_text(engine, {setup.language, setup.locale}, error)) return false;
  phys::Physics2D::install(engine);
  phys::Physics3D::install(engine);
  room::RegionConfig regions;
  if (!region_table(setup, regions, error)) return false;
  room::RoomClientSettings room_settings;
  if (!load_calls(engine, room_settings.calls, error)) return false;
  auto room = std::make_unique<room::RoomClient>(engine, std::move(regions), std::move(room_settings));
  if (setup.offline) {
    room->set_offline_mode(true);
    engine.singletons().set(std::make_shared<OfflineRun>());
  }
  engine.add_module(std::move(room));
  if (setup.dev) engine.singletons().set(std::make_shared<DevRun>());
  if (setup.reachability) engine.add_module(std::make_unique<ReachabilityWatch>(setup.reachability));
  install_accounts(engine, setup.accounts_url, setup.profile_folder);
  if (!install_ads(engine, {setup.ad_host, setup.store, setup.keep_log}, error)) return false;
  engine.singletons().set<device::UrlOpener>(setup.url_opener ? setup.url_opener
                                                              : std::make_shared<device::DesktopUrlOpener>());
  // The game never runs on half a catalogue or with a template it cannot make: a match without
  // an avatar or boxes would look like a quiet success.
  const Scr_GameData* catalogue = Scr_GameData::In(engine, &error);
  if (!catalogue) return false;
  std::vector<NamedTemplate> named;
  return named_templates(engine, *catalogue, spawned_templates(), named, error) && check_templates(engine, named, error);
}

void finish_accounts(Engine& engine, double max_seconds) {
  AccountSession* session = AccountSession::In(engine);
  auto* accounts = engine.singletons().get<backend::AccountService>();
  if (!session || !accounts || !accounts->initialised()) return;
  session->upload_now(engine);
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::duration<double>(max_seconds);
  while (!session->settled(engine) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    accounts->deliver_completions();
    session->upload_now(engine);
  }
}

}  // namespace rf::app
