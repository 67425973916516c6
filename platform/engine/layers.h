#pragma once
// The named layers (at most 32) and which pairs of them may touch: one table, read once from
// content/layers.json and shared by the engine (layer names in content) and physics (contacts).
// Every pair touches unless ignored. Content shape (layer i is the i-th name):
//   { "layers": ["Default", "PlayerMe", "Player", "HeroMe", "Hero", "Amm", "Box", "Wall"],
//     "ignore": [["Hero", "HeroMe"], ["Box", "Box"]] }
// "ignore" is optional; a pair may name one layer twice (its colliders ignore each other).
// Knows nothing of the engine, so the physics world uses it too (library rf_layers).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace rf {

using LayerMask = uint32_t;
inline constexpr LayerMask kAllLayers = 0xffffffffu;

class Layers {
 public:
  static constexpr int kMaxLayers = 32;

  // No names; all 32 layers touch each other.
  Layers();
  // Names in index order. Fails (with the reason in error) on an empty or repeated name or more
  // than 32 names.
  static std::optional<Layers> from_names(std::vector<std::string> names, std::string& error);
  static std::optional<Layers> from_json(const nlohmann::json& object, std::string& error);

  std::optional<int> index_of(std::string_view name) const;
  const std::string& name_of(int layer) const;  // "" when unnamed or out of range
  const std::vector<std::string>& names() const { return names_; }

  bool collides(int a, int b) const;
  void set_collides(int a, int b, bool on);
  // The layers that touch `layer`.
  LayerMask collision_mask(int layer) const;
  // A mask from layer names, as a ray cast takes it; fails on an unknown name.
  std::optional<LayerMask> mask_of(const std::vector<std::string>& names, std::string& error) const;

  friend bool operator==(const Layers&, const Layers&) = default;

 private:
  static bool valid(int layer) { return layer >= 0 && layer < kMaxLayers; }
  [[nodiscard]] bool load_ignores(const nlohmann::json& list, std::string& error);

  std::vector<std::string> names_;
  std::array<LayerMask, kMaxLayers> rows_;
};

}  // namespace rf
