// The room protocol's codec: what decoding costs per frame for the kinds that carry names (each
// name's text check included) and for the per-tick stream that carries none, and the log escaping.
#include <benchmark/benchmark.h>

#include <vector>

#include "wire.h"

namespace {

using namespace rf::room;

template <class M>
std::vector<uint8_t> frame_bytes(const M& message) {
  std::vector<uint8_t> out;
  if (!encode(message, out)) std::abort();
  return out;
}

template <class Variant>
void decode_loop(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    FrameReader frames(bytes);
    Frame frame;
    Variant out;
    if (frames.next(frame) != DecodeError::None || decode(frame, out) != DecodeError::None) std::abort();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// A full room of 16 as a joiner receives it: 16 Chinese nicknames of 16 characters, a property each.
void BM_DecodeJoinedRoom(benchmark::State& state) {
  JoinedRoom joined{"room-3fa2c1-7", 16, 1, 16, true, true, "room_game", {}};
  for (ActorId a = 1; a <= 16; ++a) joined.players.push_back({a, "正在生成敌人正在生成敌人正在生成", {{"score", a * 10}}});
  decode_loop<ToClientMessage>(state, frame_bytes(joined));
}
BENCHMARK(BM_DecodeJoinedRoom);

void BM_DecodeRemoteCall(benchmark::State& state) {
  decode_loop<ToRelayMessage>(state, frame_bytes(RemoteCall{42, "AddScore", CallTarget::Actor, 3, {int32_t(10)}}));
}
BENCHMARK(BM_DecodeRemoteCall);

void BM_DecodeTransformUpdate(benchmark::State& state) {
  decode_loop<ToRelayMessage>(state, frame_bytes(TransformUpdate{1001, {123456, {1, 2, 3}, {0, 0, 1, 0}, 1}}));
}
BENCHMARK(BM_DecodeTransformUpdate);

void BM_PlainTextCheck(benchmark::State& state) {
  const std::string nickname = "正在生成敌人正在生成敌人正在生成";
  for (auto _ : state) benchmark::DoNotOptimize(is_plain_text(nickname));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(nickname.size()));
}
BENCHMARK(BM_PlainTextCheck);

void BM_LogSafe(benchmark::State& state) {
  const std::string nickname = "正在生成敌人正在生成敌人正在生成";
  for (auto _ : state) benchmark::DoNotOptimize(log_safe(nickname));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(nickname.size()));
}
BENCHMARK(BM_LogSafe);

}  // namespace
