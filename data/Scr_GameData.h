#pragma once
// The settings asset: game version for the room service, roster shortcut keys and the hero
// catalogue. Loaded once per engine from the resource "GameSetting" on first access through In(),
// and held in the engine's singletons.
#include <memory>
#include <string>
#include <vector>

#include "data/herogame_data.h"
#include "platform/engine/content_library.h"
#include "platform/engine/engine.h"
#include "platform/engine/key_code.h"
#include "platform/engine/resource.h"

namespace rf {

class Scr_GameData : public Resource {
 public:
  // Catalogue size rules the game relies on: starting heroes 0..5, reward roster 0..9,
  // bot hero table up to 15.
  static constexpr size_t kMinHeroes = 16;

  std::string verRelay;
  std::vector<KeyCode> KeyHero;
  std::vector<herogame_data> hero_data;

  // The engine's loaded asset. Loads "GameSetting" when none is held; a missing or wrongly
  // typed resource leaves it empty, and the next access tries again. `error` says why it failed.
  static Scr_GameData* In(Engine& engine, std::string* error = nullptr);

  // Registers the "Scr_GameData" resource type. Parsing checks every field and the size
  // rules; a bad file is refused whole, with the file, the entry and the field named.
  static void register_loader(ContentLibrary& content);
  static std::shared_ptr<Scr_GameData> parse(const nlohmann::json& j, const std::string& where);
};

}  // namespace rf
