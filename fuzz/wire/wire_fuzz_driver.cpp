// Runs the wire fuzz target for a bounded time without libFuzzer, so that it builds with the normal
// compiler and runs in CI: replays given files, then feeds random packets and mutations of valid
// messages for the given number of seconds.
//   rf_wire_fuzz_replay [--seconds S] [--seed N] [FILE...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "wire.h"

// Stands in for the fuzzing engine by calling the target's entry point from its own main. Named
// files are replayed first, then generated inputs run until the time is up. These are plain random
// bytes, a mutated seed message, or several messages joined together, all drawn from one
// generator. The target aborts when a check fails, so reaching the final line of output means that
// no input failed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace rf::room;

std::vector<std::vector<uint8_t>> seeds() {
  std::vector<std::vector<uint8_t>> out;
  auto add = [&](const auto& message) {
    std::vector<uint8_t> bytes;
    // A message that encode refuses is left out, so the corpus holds successful encodings.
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
  return out;
}

// Works on its own copy and applies one to four random edits, so the corpus stays intact. The size
// is read again in each round because edits can shorten or lengthen the bytes. On an empty input
// every edit but the insertion does nothing.
std::vector<uint8_t> mutate(std::vector<uint8_t> bytes, std::mt19937& rng) {
  std::uniform_int_distribution<int> op(0, 5);
  const int rounds = 1 + int(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    const size_t n = bytes.size();
    switch (op(rng)) {
      case 0: if (n) bytes[rng() % n] ^= uint8_t(1u << (rng() % 8)); break;
      case 1: if (n) bytes[rng() % n] = uint8_t(rng()); break;
      // The new size is between 0 and n - 1, so this cuts off at least one byte and may leave
      // none.
      case 2: if (n) bytes.resize(rng() % n); break;
      case 3: bytes.insert(bytes.begin() + long(n ? rng() % n : 0), uint8_t(rng())); break;
      // The length occupies bytes 1 and 2, after the kind, hence the need for more than two bytes.
      // Setting one to 0 or 0xFF can make the frame claim less or far more than follows it.
      case 4: if (n > 2) bytes[1 + rng() % 2] = uint8_t(rng() % 2 ? 0xFF : 0); break;  // frame length
      case 5: if (n) bytes[0] = uint8_t(rng() % 100); break;                            // kind
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  // Replaced by --seed when given. The same build with the same seed produces the same sequence of
  // inputs, though the time limit decides how far it gets.
  unsigned seed = std::random_device{}();
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    // An option in last place has no value and falls through to the file list. A value that is not
    // a number reads as 0, which skips the generated inputs and leaves just the replay.
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else files.emplace_back(argv[i]);
  }
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    // The extra parentheses stop this from being parsed as a function declaration. A file that
    // cannot be opened is run as an empty input.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::mt19937 rng(seed);
  const auto corpus = seeds();
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    // The clock is read once per 64 inputs, so the run may go slightly past the limit and the
    // count is a multiple of 64.
    for (int batch = 0; batch < 64; ++batch, ++runs) {
      std::vector<uint8_t> input;
      switch (rng() % 3) {
        case 0:
          input.resize(rng() % 512);
          for (uint8_t& b : input) b = uint8_t(rng());
          break;
        case 1: input = mutate(corpus[rng() % corpus.size()], rng); break;
        case 2:  // several frames, some broken
          // Joins one to four parts, each left whole or mutated with equal chance. The target
          // stops at the first frame it cannot read, so whole parts in front still get decoded,
          // and a wrong length shifts where the next frame starts.
          for (int k = 0, m = 1 + int(rng() % 4); k < m; ++k) {
            auto part = rng() % 2 ? corpus[rng() % corpus.size()] : mutate(corpus[rng() % corpus.size()], rng);
            input.insert(input.end(), part.begin(), part.end());
          }
          break;
      }
      LLVMFuzzerTestOneInput(input.data(), input.size());
    }
  }
  // Prints the time asked for, not the time measured.
  std::printf("wire fuzz: %llu inputs in %.1f s (seed %u), no failure\n", static_cast<unsigned long long>(runs),
              seconds, seed);
  return 0;
}
