#include "remote_calls.h"

namespace rf::room {
namespace {

// The letter of each Value alternative, in the order of the variant.
constexpr std::string_view kTypeLetters = "ifsbvx";
static_assert(kTypeLetters.size() == std::variant_size_v<Value>);

}  // namespace

const CallRule* find_call_rule(std::string_view method, size_t* index) {
  for (size_t i = 0; i < kRemoteCalls.size(); ++i)
    if (kRemoteCalls[i].method == method) {
      if (index) *index = i;
      return &kRemoteCalls[i];
    }
  return nullptr;
}

bool call_args_match(const CallRule& rule, const std::vector<Value>& args) {
  if (args.size() != rule.args.size()) return false;
  for (size_t i = 0; i < args.size(); ++i)
    if (kTypeLetters[args[i].index()] != rule.args[i]) return false;
  return true;
}

}  // namespace rf::room
