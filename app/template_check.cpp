#include "app/template_check.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <set>

namespace rf::app {
namespace {

using nlohmann::json;

// Templates nested by the object nodes of one scene ({"template": "Name"}), children included.
void scene_templates(const json& nodes, const std::string& file, std::vector<NamedTemplate>& out) {
  if (!nodes.is_array()) return;
  for (const json& node : nodes) {
    if (!node.is_object()) continue;
    if (auto t = node.find("template"); t != node.end() && t->is_string()) out.push_back({t->get<std::string>(), file});
    if (auto c = node.find("children"); c != node.end()) scene_templates(*c, file, out);
  }
}

// The scene files under the content folder, as scene names ("room_game"), sorted.
std::vector<std::string> scene_names(const std::string& root) {
  std::vector<std::string> names;
  const std::filesystem::path folder = std::filesystem::path(root) / "scenes";
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".json") continue;
    // Lexically: relative() follows symlinks, and a scene linked from elsewhere would get a "../" name.
    std::filesystem::path rel = it->path().lexically_relative(folder);
    names.push_back(rel.replace_extension().generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool named_templates(Engine& engine, const Scr_GameData& catalogue, const std::vector<SpawnedTemplate>& spawned,
                     std::vector<NamedTemplate>& out, std::string& error) {
  for (const std::string& scene : scene_names(engine.content().root())) {
    try {
      const json& tree = engine.content().scene(scene);
      if (tree.is_object() && tree.contains("objects")) scene_templates(tree["objects"], "scenes/" + scene + ".json", out);
    } catch (const ContentError& e) {
      error = e.what();
      return false;
    }
  }
  for (size_t i = 0; i < catalogue.hero_data.size(); ++i)
    out.push_back({catalogue.hero_data[i].unit_template(),
                   "resources/GameSetting.json hero_data[" + std::to_string(i) + "]"});
  for (const SpawnedTemplate& s : spawned) out.push_back({s.name, "the " + s.subsystem + "'s behaviours"});
  return true;
}

bool check_templates(Engine& engine, const std::vector<NamedTemplate>& names, std::string& error) {
  EngineConfig config;
  config.content_root = engine.content().root();
  Engine scratch(config);
  register_game_components(scratch.registry());
  scratch.set_layers(engine.layers());
  std::deque<NamedTemplate> queue(names.begin(), names.end());
  std::set<std::string> checked;
  while (!queue.empty()) {
    const NamedTemplate next = std::move(queue.front());
    queue.pop_front();
    // Without this set, two templates naming each other would keep the queue filled for good.
    if (!checked.insert(next.name).second) continue;
    std::string why;
    std::vector<std::string> named;
    if (!scratch.check_template(next.name, why, &named)) {
      error = "template \"" + next.name + "\" (named by " + next.named_by + "): " + why;
      return false;
    }
    // Credited to the template just checked, so the error names the direct parent, not the scene
    // at the root of the chain.
    for (std::string& n : named) queue.push_back({std::move(n), "templates/" + next.name + ".json"});
  }
  return true;
}

}  // namespace rf::app
