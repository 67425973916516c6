#include "remote_calls.h"

namespace rf::room {

static_assert(kCallArgLetters.size() == std::variant_size_v<Value>);

const CallRule* CallTable::find(std::string_view method, size_t* index) const {
  for (size_t i = 0; i < rules_.size(); ++i)
    if (rules_[i].method == method) {
      if (index) *index = i;
      return &rules_[i];
    }
  return nullptr;
}

bool call_args_match(const CallRule& rule, const std::vector<Value>& args) {
  if (args.size() != rule.args.size()) return false;
  for (size_t i = 0; i < args.size(); ++i)
    if (kCallArgLetters[args[i].index()] != rule.args[i]) return false;
  return true;
}

}  // namespace rf::room
