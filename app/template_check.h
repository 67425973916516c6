#pragma once
// The start-up check that every template the game will make loads, so a broken or missing one
// refuses the start (naming the file) instead of giving a match without an avatar or boxes.
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "data/Scr_GameData.h"

namespace rf::app {

struct NamedTemplate {
  std::string name;
  std::string named_by;  // said in the error: the scene file, the catalogue entry, the subsystem
};

// The templates the game names up front: those the scene files nest, the catalogue's hero units
// and the fixed names the behaviours make. False with `error` when a scene file does not parse.
[[nodiscard]] bool named_templates(Engine& engine, const Scr_GameData& catalogue, const std::vector<SpawnedTemplate>& spawned,
                     std::vector<NamedTemplate>& out, std::string& error);

// Builds each named template, and every template those name in their fields (bullets, effects),
// on a scratch engine with the same content folder, components and layers, so the game's own
// objects and ids are untouched. False with `error` naming the template, who named it and the
// fault in its file.
[[nodiscard]] bool check_templates(Engine& engine, const std::vector<NamedTemplate>& names, std::string& error);

}  // namespace rf::app
