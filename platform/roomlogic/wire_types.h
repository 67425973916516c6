#pragma once
// Plain value types that travel between the room service's clients and the relay.
// They are deliberately independent of the engine's own geometry types; the engine glue converts.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace rf::room {

using ViewId = int32_t;   // network identity number of a networked object
using ActorId = int32_t;  // a player's number inside a room (1, 2, ...); 0 means "the room"
using PeerId = uint32_t;  // the relay's handle of one connection; opaque to the room logic

constexpr uint16_t kProtocolVersion = 3;  // 3: transform samples quantised
constexpr uint16_t kDefaultRelayPort = 7770;

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// Unit quaternion, x y z w.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  friend bool operator==(const Quat&, const Quat&) = default;
};

// A non-owning view of bytes inside a received packet; valid only while that packet is handled.
using ByteView = std::span<const uint8_t>;

// Owned opaque bytes (a typed value of its own, distinct from text).
struct Bytes {
  std::vector<uint8_t> data;
  friend bool operator==(const Bytes&, const Bytes&) = default;
};

// A typed value of instantiation data or of a remote call's arguments. The index of the alternative
// is its type tag on the wire, so the order of the alternatives must never change.
using Value = std::variant<int32_t, float, std::string, bool, Vec3, Bytes>;

enum class Delivery : uint8_t {
  Reliable,    // ordered, resent until acknowledged
  Unreliable,  // latest-wins streams (state, transform); a lost one is replaced by the next
};

// Transport channels: one per kind of delivery, so that a resent reliable frame never holds up the
// unreliable stream. Client and relay must agree on them.
constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kUnreliableChannel = 1;
constexpr uint8_t kChannelCount = 2;
constexpr uint8_t channel_of(Delivery delivery) {
  return delivery == Delivery::Reliable ? kReliableChannel : kUnreliableChannel;
}

// How a remote call is addressed.
enum class CallTarget : uint8_t {
  All = 0,          // every peer; the sender runs its own copy at once, the relay sends to the others
  Others = 1,       // every peer except the sender
  Actor = 2,        // one player
  OwnerOfView = 3,  // the player who owns the view when the relay handles it; nobody owns it → the others
};

}  // namespace rf::room
