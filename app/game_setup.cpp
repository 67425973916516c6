#include "game_setup.h"

#include "arena/register_arena.h"
#include "data/Scr_GameData.h"
#include "lobby/register_lobby.h"
#include "platform/physics/physics2d.h"
#include "platform/physics/physics_components.h"
#include "platform/room/room_client.h"

namespace rf::app {
namespace {

bool load_layers(Engine& engine, std::string& error) {
  try {
    const nlohmann::json layers = engine.content().read_json("layers.json");
    if (!layers.contains("layers") || !layers["layers"].is_array()) throw ContentError("layers.json: expected {\"layers\": [...]}");
    engine.set_layers(Layers(layers["layers"].get<std::vector<std::string>>()));
    return true;
  } catch (const std::exception& e) {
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

}  // namespace

bool set_up_game(Engine& engine, const GameSetup& setup, std::string& error) {
  Scr_GameData::register_loader(engine.content());
  phys::register_physics_components(engine.registry());
  room::register_room_components(engine.registry());
  register_lobby_components(engine.registry());
  register_arena_components(engine.registry());
  if (!load_layers(engine, error)) return false;
  if (!phys::Physics2D::install(engine, error)) return false;
  room::RegionConfig regions;
  if (!region_table(setup, regions, error)) return false;
  auto room = std::make_unique<room::RoomClient>(engine, std::move(regions));
  if (setup.offline) room->set_offline_mode(true);
  engine.add_module(std::move(room));
  // The game never runs on half a catalogue: refuse to start when it does not load.
  if (!Scr_GameData::In(engine.content(), &error)) return false;
  return true;
}

}  // namespace rf::app
