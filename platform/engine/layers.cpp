#include "layers.h"

namespace rf {

Layers::Layers(std::vector<std::string> names) : names_(std::move(names)) {
  if (names_.empty() || names_[0] != "Default") names_.insert(names_.begin(), "Default");
  if (names_.size() > 32) names_.resize(32);
}

std::optional<int> Layers::index(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int>(i);
  return std::nullopt;
}

const std::string& Layers::name(int index) const {
  static const std::string none;
  return index >= 0 && static_cast<size_t>(index) < names_.size() ? names_[static_cast<size_t>(index)] : none;
}

}  // namespace rf
