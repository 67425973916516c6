#pragma once
// The animator's parameters. Only bool parameters are used by the game ("a_Atk").
#include <map>
#include <string>
#include <string_view>

#include "behaviour.h"

namespace rf {

class Animator : public PassiveComponent {
 public:
  bool get_bool(std::string_view name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
  }
  void set_bool(std::string_view name, bool value) { bools_[std::string(name)] = value; }
  const std::map<std::string, bool, std::less<>>& bools() const { return bools_; }

 private:
  std::map<std::string, bool, std::less<>> bools_;
};

}  // namespace rf
