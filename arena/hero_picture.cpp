/*
 * Finds a hero's picture name in two ways: from the unit's template tree, without spawning
 * anything, or from the sprite of a unit already built. A missing piece along either path ends in
 * an empty string.
 */
#include "arena/hero_picture.h"

#include "platform/engine/sprite.h"

namespace rf {
namespace {

// Depth starts at 0 and 9 is refused, so eight references in a row are followed and a template
// that names itself still comes to an end.
constexpr int kMaxNesting = 8;  // nested templates followed before giving up

std::string sprite_of_node(ContentLibrary& content, const nlohmann::json& node, int depth) {
  if (!node.is_object() || depth > kMaxNesting) return {};
  // A template reference takes precedence: the node's own components are then not looked at.
  if (auto t = node.find("template"); t != node.end() && t->is_string())
    return sprite_of_node(content, content.template_tree(t->get<std::string>()), depth + 1);
  auto comps = node.find("components");
  if (comps == node.end() || !comps->is_array()) return {};
  for (const auto& c : *comps)
    if (c.is_object() && c.value("type", "") == "Sprite") return c.value("sprite", "");
  return {};
}

}  // namespace

std::string catalogue_picture(Engine& engine, const herogame_data& entry) {
  // A field of the wrong JSON type makes the lookups throw; the handlers turn that into an empty
  // name, so one bad template does not stop the roster from being built.
  try {
    const nlohmann::json& tree = engine.content().template_tree(entry.unit_template());
    auto children = tree.find("children");
    if (children == tree.end() || !children->is_array() || children->empty()) return {};
    return sprite_of_node(engine.content(), children->front(), 0);
  } catch (const ContentError&) {
    return {};
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

std::string unit_picture(const SceneObject& unit) {
  const Sprite* s = unit.get_in_children<Sprite>();
  return s ? s->sprite : std::string();
}

}  // namespace rf
