// Starting inputs of the wire target: one valid encoding of most messages in each direction.
#include "fuzz_seeds.h"
#include "wire.h"

namespace rf::fuzz {

using namespace rf::room;

// Encodes sample messages to and from the relay, one message per seed, and lists integer edge
// values as tokens. The target tries every frame as both directions, so a seed needs no mark
// saying which it belongs to. The small ids recur on purpose in its relay setup, where 150 is the
// view of the room's bot.
std::vector<Input> seeds() {
  std::vector<Input> out;
  auto add = [&](const auto& message) {
    Input bytes;
    // Keeps the bytes only if the message could be encoded, so a refused one adds no seed.
    if (encode(message, bytes)) out.push_back(std::move(bytes));
  };
  SpawnInfo spawn{1001, "Hero/Gun", {1, 2, 3}, {0, 0, 0, 1}, 0, {int32_t(150), std::string("x"), Bytes{{1, 2}}},
                  false, true};
  static const uint8_t payload[] = {0, 0, 128, 63, 20, 0, 0, 0};
  add(Hello{kProtocolVersion, "1.0", "name"});
  add(CreateRoom{"room", 8, true, true});
  add(JoinRoom{"r"});
  add(SetProperty{1, {"score", 10}});
  add(Instantiate{spawn});
  add(RequestOwnership{150});
  add(AnswerOwnership{150, 2, true});
  // Vector, bool and float arguments here complement the integer, string and byte values carried
  // by the spawn above.
  add(RemoteCall{150, "AddScore", CallTarget::OwnerOfView, 0, {Vec3{1, 2, 3}, true, 1.5f}});
  add(RemoteCall{42, "C_box", CallTarget::All, 0, {Vec3{1, 2, 3}}});
  add(StateUpdate{150, ByteView(payload)});
  add(TransformUpdate{1001, {5, {1, 2, 0}, {0, 0, 0, 1}, 1}});
  add(Destroy{150});
  add(DestroyPlayerObjects{1});
  JoinedRoom joined{"r", 1, 1, 8, true, true, "room_game", {{1, "a", {{"score", 1}}}}};
  add(joined);
  add(Instantiated{spawn, 1, 1});
  add(RemoteCallRelayed{1, 150, "C_box", {Vec3{}}});
  add(OwnershipRequested{150, 2});
  add(Kick{6, "bye"});
  add(RedeemTicket{ByteView(payload)});
  add(MoveToNode{"127.0.0.1", 7771, ByteView(payload)});
  return out;
}

// Edge values of the integer fields, little-endian.
std::vector<std::string> tokens() {
  using namespace std::string_literals;
  // As signed 32-bit fields these are the maximum, the minimum, -1 and 0; the two-byte ones are
  // 65535 and 0. The s suffix preserves the zero bytes.
  return {"\xff\xff\xff\x7f"s, "\x00\x00\x00\x80"s, "\xff\xff\xff\xff"s, "\x00\x00\x00\x00"s, "\xff\xff"s, "\x00\x00"s};
}

}  // namespace rf::fuzz
