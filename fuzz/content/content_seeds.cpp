// Starting inputs of the content target: templates and scenes using every engine component, nesting
// and object references, and the game's own content files.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_seeds.h"

namespace rf::fuzz {

// Supplies JSON texts and fragments for the content target, which stores one input as the template
// Fuzz, the scene fuzz and the resource fuzz, so a seed shaped for one reader also reaches the
// other two as a wrongly shaped file. seeds() begins with five handwritten texts and then appends
// authored .json files up to a limit. The names in the texts match what the target has on disk:
// Part is its prepared template, while Fuzz is the input itself, so a seed nesting Fuzz refers
// back to its own file.
std::vector<Input> seeds() {
  std::vector<Input> out = {
      text_input(R"({"name": "Root", "tag": "Player", "layer": "Default", "active": true, "position": [1, 2],
        "rotation": 90, "scale": [1, 1, 1], "persistent": false,
        "components": [
          {"type": "Camera", "size": 5},
          {"type": "Sprite", "sprite": "s", "color": [1, 0.5, 0, 1], "size": [2, 2], "order": 3},
          {"type": "Animator", "bools": ["run", "hit"]},
          {"type": "SoundSource", "clip": "c", "clip_length": 1.5, "loop": true}],
        "children": [
          {"name": "Canvas", "components": [{"type": "Panel"}],
           "children": [
             {"name": "Btn", "components": [{"type": "Button", "interactable": true, "on_click": ["@Field:Clear"]}]},
             {"name": "Field", "components": [{"type": "InputField", "character_limit": 8, "text": "abc"}]},
             {"name": "List", "components": [{"type": "Dropdown", "options": ["a", "b"], "value": 1}]},
             {"name": "Bar", "components": [{"type": "Slider", "min": 0, "max": 10, "value": 3},
                                            {"type": "Image", "sprite": "i", "fill_amount": 0.5}]},
             {"name": "Text", "components": [{"type": "TextLabel", "text": "hi", "font_size": 20}]}]},
          {"template": "Part", "name": "Nested", "position": [0, 1]}]})"),
      text_input(R"({"objects": [{"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera"}]},
        {"name": "UI", "children": [{"name": "Go", "components": [{"type": "Button", "on_click": ["@/Main:Shake"]}]}]},
        {"template": "Part"}, {"template": "Fuzz"}]})"),
      text_input(R"({"template": "Fuzz"})"),
      text_input(R"({"name": "A", "children": [{"name": "B", "children": [{"name": "C", "components": [{"type": "Nope"}]}]}]})"),
      text_input(R"({"type": "Scr_GameData", "verRelay": "1.0", "KeyHero": [], "hero_data": []})"),
  };
  // The game's content, as authored.
  const std::filesystem::path content(RINGFIRE_SOURCE_CONTENT);
  // With the error code, a content folder that cannot be opened gives an empty range instead of an
  // exception, and the handwritten seeds are still returned.
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(content, ec)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Tested after adding, so the list ends at 65 entries: the five above and at most 60 files.
    // Directory order is unspecified, so a larger folder may yield a different selection
    // elsewhere.
    if (out.size() > 64) break;
  }
  return out;
}

std::vector<std::string> tokens() {
  // 1e999 is beyond the range of a double and 4294967296 is one more than 32 unsigned bits hold.
  // The last entry is the six-character JSON escape, not a zero byte.
  return {"{", "}", "[", "]", ":", ",", "\"", "\"template\"", "\"components\"", "\"children\"", "\"type\"",
          "\"name\"", "\"objects\"", "\"on_click\"", "\"@/\"", "\"@\"", "null", "true", "1e999", "-1", "4294967296",
          "\"Button\"", "\"Dropdown\"", "\"Slider\"", "\"Part\"", "\"Fuzz\"", "\"position\"", "\"layer\"",
          "\"hero_data\"", "\"Scr_GameData\"", "/*", "*/", "\\u0000"};
}

}  // namespace rf::fuzz
