#pragma once
// Named layers (0..31). Index 0 is "Default". Masks are bit sets of layer indices.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rf {

using LayerMask = uint32_t;

class Layers {
 public:
  Layers() : names_{"Default"} {}
  explicit Layers(std::vector<std::string> names);
  std::optional<int> index(std::string_view name) const;
  const std::string& name(int index) const;
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

}  // namespace rf
