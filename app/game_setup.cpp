#include "game_setup.h"

#include "data/Scr_GameData.h"

namespace rf::app {

bool set_up_game(Engine& engine, std::string& error) {
  Scr_GameData::register_loader(engine.content());
  try {
    const nlohmann::json layers = engine.content().read_json("layers.json");
    if (!layers.contains("layers") || !layers["layers"].is_array()) throw ContentError("layers.json: expected {\"layers\": [...]}");
    engine.set_layers(Layers(layers["layers"].get<std::vector<std::string>>()));
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  // The game never runs on half a catalogue: refuse to start when it does not load.
  if (!Scr_GameData::In(engine.content(), &error)) return false;
  return true;
}

}  // namespace rf::app
