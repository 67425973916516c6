#pragma once
// The table of remote calls a room allows, by name: who may send each, its arguments, and how often
// one sender may send it. The game declares its calls as data (call_table_file.h reads them); the
// relay enforces the table it loaded and drops (and counts) any call that breaks it, calls of
// undeclared names included; receivers check what only they can see. An empty table declares
// nothing, so every call is refused.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wire_types.h"

namespace rf::room {

enum class CallSender : uint8_t {
  AnyMember,  // any player in the room
  ViewOwner,  // the player acting for the call's object (its owner, or the master for a room object)
  Master,     // the master client only
};

struct CallRule {
  std::string method;
  CallSender sender = CallSender::AnyMember;
  // One letter per argument, in order: i int, f float, s text, b bool, v 3-vector, x bytes.
  std::string args;
  uint16_t per_second = 0;  // sustained, per sender
  uint16_t burst = 0;       // at once, per sender
  friend bool operator==(const CallRule&, const CallRule&) = default;
};

// The letters `CallRule::args` may hold, one per kind of Value, in the order of the variant.
inline constexpr std::string_view kCallArgLetters = "ifsbvx";

class CallTable {
 public:
  CallTable() = default;
  // The rules as given; call_table_file.h checks a table read from a file before it gets here.
  explicit CallTable(std::vector<CallRule> rules) : rules_(std::move(rules)) {}

  // The rule of a method and its index in rules(); null (and no index) for an undeclared name.
  const CallRule* find(std::string_view method, size_t* index = nullptr) const;
  const std::vector<CallRule>& rules() const { return rules_; }
  size_t size() const { return rules_.size(); }
  bool empty() const { return rules_.empty(); }
  friend bool operator==(const CallTable&, const CallTable&) = default;

 private:
  std::vector<CallRule> rules_;
};

// Shared by the relay's rooms (and a client's session), read-only once loaded.
using SharedCallTable = std::shared_ptr<const CallTable>;

// True when the arguments have the declared count and types.
bool call_args_match(const CallRule& rule, const std::vector<Value>& args);

}  // namespace rf::room
