#pragma once
// Every remote call of the game, declared once by name: who may send it, its arguments, and how
// often one sender may send it. The relay enforces all of this and drops (and counts) any call that
// breaks it, calls of undeclared names included; receivers check what only they can see.
#include <array>
#include <cstdint>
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
  std::string_view method;
  CallSender sender;
  // One letter per argument, in order: i int, f float, s text, b bool, v 3-vector, x bytes.
  std::string_view args;
  uint16_t per_second;  // sustained, per sender
  uint16_t burst;       // at once, per sender
};

// "AddScore": the victim's owner credits the shooter's owner, so any member sends it. A side of 18
// heroes kills at most about 18 units a second (the quickest damage, 40 a second per hero, against the
// frailest unit, 40 health); a peer that runs several bots may report kills for all of them.
// "C_box": every peer tops the box supply up, about one box a second (the master about 1.5); the
// receivers' box ceiling is what bounds the boxes, so the burst is generous.
// "BotKilled": the peer that runs a bot tells the player whose hero's bullet destroyed it, on the
// bot's own object, so only that peer may send it. Bots come one per 2 s and a room holds a handful;
// the burst covers every bot a peer runs falling at once.
inline constexpr std::array kRemoteCalls{
    CallRule{"AddScore", CallSender::AnyMember, "", 40, 80},
    CallRule{"C_box", CallSender::AnyMember, "v", 5, 30},
    CallRule{"BotKilled", CallSender::ViewOwner, "", 5, 10},
};

// The rule of a method and its index in kRemoteCalls; null (and no index) for an undeclared name.
const CallRule* find_call_rule(std::string_view method, size_t* index = nullptr);
// True when the arguments have the declared count and types.
bool call_args_match(const CallRule& rule, const std::vector<Value>& args);

}  // namespace rf::room
