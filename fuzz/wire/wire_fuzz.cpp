// Fuzz target of the room protocol's decoder, and of the relay logic behind it.
//
// Properties checked on every input:
//   - decoding never crashes, in either direction;
//   - whatever decodes encodes again, and that encoding decodes to the very same bytes;
//   - the relay's room logic takes the input as a packet from a player in a room without crashing.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <string>

#include "call_table_file.h"
#include "relay_core.h"
#include "wire.h"

namespace {

using namespace rf::room;

class NullOutput final : public rf::relay::RelayOutput {
 public:
  void send(PeerId, ByteView frame, Delivery) override { sent += frame.size(); }
  void close(PeerId, DisconnectCause) override {}
  size_t sent = 0;
};

void check(bool ok) {
  if (!ok) std::abort();
}

template <class Variant>
void round_trip(const Frame& frame) {
  Variant first;
  if (decode(frame, first) != DecodeError::None) return;
  std::vector<uint8_t> encoded;
  check(encode_any(first, encoded));
  FrameReader again(encoded);
  Frame f;
  check(again.next(f) == DecodeError::None && again.done());
  Variant second;
  check(decode(f, second) == DecodeError::None);
  std::vector<uint8_t> reencoded;
  check(encode_any(second, reencoded) && reencoded == encoded);
}

// The game's own calls, so that forged calls meet the rules the relay enforces.
rf::room::SharedCallTable game_calls() {
  static const rf::room::SharedCallTable table = [] {
    std::string error;
    auto t = rf::room::load_call_table(std::string(RINGFIRE_SOURCE_CONTENT) + "/net/calls.json", error);
    if (!t) std::abort();
    return t;
  }();
  return table;
}

template <class M>
void send(rf::relay::RelayCore& core, PeerId peer, const M& message) {
  std::vector<uint8_t> packet;
  if (!encode(message, packet)) return;
  core.on_packet(peer, packet, 1000);
}

void feed_relay(const uint8_t* data, size_t size) {
  NullOutput out;
  rf::relay::RelayStats stats;
  rf::relay::RelayLog log(nullptr);
  rf::relay::RelayLimits limits;
  limits.random_seed = 1;
  rf::relay::RelayCore core(limits, game_calls(), out, stats, log);
  for (PeerId peer : {1u, 2u}) {
    core.on_connect(peer, 1000);
    send(core, peer, Hello{kProtocolVersion, "v", "p"});
  }
  send(core, 1, CreateRoom{"r", 8, true, true});
  send(core, 2, JoinRoom{"r"});
  SpawnInfo bot;
  bot.view = 150;
  bot.template_name = "AI001";
  bot.room_owned = true;
  bot.transfer_allowed = true;
  send(core, 1, Instantiate{bot});
  // The first byte picks the sender, so both the master and the other player are exercised.
  const PeerId sender = size > 0 && (data[0] & 1) ? 2 : 1;
  core.on_packet(sender, ByteView(data, size), 1000);
  core.on_packet(sender, ByteView(data, size), 1001);
  core.on_disconnect(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrameReader frames(ByteView(data, size));
  while (!frames.done()) {
    Frame frame;
    if (frames.next(frame) != DecodeError::None) break;
    round_trip<ToRelayMessage>(frame);
    round_trip<ToClientMessage>(frame);
  }
  feed_relay(data, size);
  return 0;
}
