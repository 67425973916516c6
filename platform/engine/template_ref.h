#pragma once
// A template named in content, made into objects with Engine::spawn.
#include <string>

namespace rf {

struct TemplateRef {
  std::string name;
  bool empty() const { return name.empty(); }
  friend bool operator==(const TemplateRef&, const TemplateRef&) = default;
};

}  // namespace rf
