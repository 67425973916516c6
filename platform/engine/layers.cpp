/*
 * Builds and queries the layer table: a list of names, where the position is the layer number, and
 * one 32-bit row per layer, where bit b of row a says whether a and b touch. Loading from JSON
 * checks the shape, hands the names to from_names, then clears bits for the ignored pairs. Loaders
 * stop at the first problem, describe it in error and return no table.
 */
#include "layers.h"

#include <nlohmann/json.hpp>

namespace rf {

Layers::Layers() { rows_.fill(kAllLayers); }

std::optional<Layers> Layers::from_names(std::vector<std::string> names, std::string& error) {
  if (names.size() > kMaxLayers) {
    error = "layer matrix: " + std::to_string(names.size()) + " layers, at most 32 are possible";
    return std::nullopt;
  }
  Layers matrix;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) {
      error = "layer matrix: layer " + std::to_string(i) + " has an empty name";
      return std::nullopt;
    }
    // Searches only the names accepted so far, so the second of two equal names is the one
    // reported. The name is moved out after this check because the message still needs it.
    if (matrix.index_of(names[i])) {
      error = "layer matrix: layer \"" + names[i] + "\" is named twice";
      return std::nullopt;
    }
    matrix.names_.push_back(std::move(names[i]));
  }
  return matrix;
}

std::optional<Layers> Layers::from_json(const nlohmann::json& object, std::string& error) {
  if (!object.is_object()) {
    error = "layer matrix: expected an object with \"layers\" and \"ignore\"";
    return std::nullopt;
  }
  // Unknown fields are refused, so a misspelt "ignore" is reported instead of silently leaving
  // every pair touching.
  for (const auto& [key, value] : object.items())
    if (key != "layers" && key != "ignore") {
      error = "layer matrix: unknown field \"" + key + "\"";
      return std::nullopt;
    }
  const auto layers = object.find("layers");
  if (layers == object.end() || !layers->is_array()) {
    error = "layer matrix: \"layers\" must be a list of names";
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const nlohmann::json& name : *layers) {
    if (!name.is_string()) {
      error = "layer matrix: \"layers\" entry " + std::to_string(names.size()) + " is not a string";
      return std::nullopt;
    }
    names.push_back(name.get<std::string>());
  }
  std::optional<Layers> matrix = from_names(std::move(names), error);
  const auto ignore = object.find("ignore");
  // When from_names failed, matrix is empty and the ignore list is skipped, which keeps the first
  // error text.
  if (matrix && ignore != object.end() && !matrix->load_ignores(*ignore, error)) return std::nullopt;
  return matrix;
}

bool Layers::load_ignores(const nlohmann::json& list, std::string& error) {
  if (!list.is_array()) {
    error = "layer matrix: \"ignore\" must be a list of name pairs";
    return false;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& pair = list[i];
    const std::string where = "layer matrix: \"ignore\" entry " + std::to_string(i);
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      error = where + " must be a pair of layer names";
      return false;
    }
    std::optional<int> a = index_of(pair[0].get<std::string>());
    std::optional<int> b = index_of(pair[1].get<std::string>());
    if (!a || !b) {
      // Picks the name to report: the second if the first was found, otherwise the first, also
      // when both are unknown.
      error = where + " names unknown layer \"" + pair[a ? 1 : 0].get<std::string>() + "\"";
      return false;
    }
    set_collides(*a, *b, false);
  }
  return true;
}

std::optional<int> Layers::index_of(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int>(i);
  return std::nullopt;
}

// Returns a reference, so the fallback is a static empty string that outlives the call.
const std::string& Layers::name_of(int layer) const {
  static const std::string unnamed;
  return layer >= 0 && static_cast<size_t>(layer) < names_.size() ? names_[static_cast<size_t>(layer)] : unnamed;
}

bool Layers::collides(int a, int b) const {
  return valid(a) && valid(b) && (rows_[static_cast<size_t>(a)] >> b & 1u) != 0;
}

// Out-of-range layers are ignored, which also keeps the shifts below 32. Switching off 1 and 3 in
// a full table clears bit 3 of row 1 (0xfffffff7) and bit 1 of row 3 (0xfffffffd). With a equal to
// b both references name the same row, and the second update just repeats the first.
void Layers::set_collides(int a, int b, bool on) {
  if (!valid(a) || !valid(b)) return;
  // Kept symmetric: a pair either touches or not, whichever side asks.
  const LayerMask bit_a = 1u << a, bit_b = 1u << b;
  LayerMask& row_a = rows_[static_cast<size_t>(a)];
  LayerMask& row_b = rows_[static_cast<size_t>(b)];
  row_a = on ? (row_a | bit_b) : (row_a & ~bit_b);
  row_b = on ? (row_b | bit_a) : (row_b & ~bit_a);
}

LayerMask Layers::collision_mask(int layer) const { return valid(layer) ? rows_[static_cast<size_t>(layer)] : 0; }

// Layers 0 and 2 give 1 | 4 = 5, and an empty list gives 0. The shift stays in range because
// from_names admits at most 32 names.
std::optional<LayerMask> Layers::mask_of(const std::vector<std::string>& names, std::string& error) const {
  LayerMask mask = 0;
  for (const std::string& name : names) {
    std::optional<int> layer = index_of(name);
    if (!layer) {
      error = "unknown layer \"" + name + "\"";
      return std::nullopt;
    }
    mask |= 1u << *layer;
  }
  return mask;
}

}  // namespace rf
