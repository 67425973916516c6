// Runs a fuzz target for a bounded time without libFuzzer, so that it builds with any compiler and
// runs in CI: replays the given files, then feeds random inputs and mutations of the target's seeds,
// a given number of them (--runs, what the suite uses: the same work on any machine) or for a given
// number of seconds.
//   rf_NAME_fuzz_replay [--runs N | --seconds S] [--seed N] [--write-corpus DIR] [FILE...]
// When an input fails, it is written to fuzz-failure-NAME in the working folder before the process
// dies, so that it can be replayed (rf_NAME_fuzz_replay fuzz-failure-NAME) or given to the fuzzer.
// --write-corpus writes the seeds as files (a starting corpus for the libFuzzer build), and a
// libFuzzer dictionary of the target's tokens as DIR.dict, and exits.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using rf::fuzz::Input;

// The input being run, for the failure handler.
const Input* g_current = nullptr;
char g_failure_file[256] = "fuzz-failure";

void on_failure(int signal) {
  if (g_current) {
    const int fd = ::open(g_failure_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ssize_t ignored = ::write(fd, g_current->data(), g_current->size());
      (void)ignored;
      ::close(fd);
    }
    static const char note[] = "fuzz: the failing input was written to ";
    ssize_t ignored = ::write(2, note, sizeof note - 1);
    ignored = ::write(2, g_failure_file, std::strlen(g_failure_file));
    ignored = ::write(2, "\n", 1);
    (void)ignored;
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void run(const Input& input) {
  g_current = &input;
  LLVMFuzzerTestOneInput(input.data(), input.size());
  g_current = nullptr;
}

class Mutator {
 public:
  Mutator(unsigned seed, std::vector<Input> corpus, std::vector<std::string> tokens)
      : rng_(seed), corpus_(std::move(corpus)), tokens_(std::move(tokens)) {}

  Input next() {
    if (corpus_.empty()) return random_bytes();
    switch (rng_() % 4) {
      case 0: return random_bytes();
      case 1: return mutate(pick());
      case 2: {  // several seeds in a row, some broken
        Input out;
        for (int k = 0, m = 1 + int(rng_() % 4); k < m; ++k) {
          const Input part = rng_() % 2 ? pick() : mutate(pick());
          out.insert(out.end(), part.begin(), part.end());
        }
        return out;
      }
      default: return mutate(mutate(pick()));
    }
  }

 private:
  const Input& pick() { return corpus_[rng_() % corpus_.size()]; }
  size_t at(size_t n) { return n ? rng_() % n : 0; }

  Input random_bytes() {
    Input out(rng_() % 512);
    for (uint8_t& b : out) b = uint8_t(rng_());
    return out;
  }

  Input mutate(Input bytes) {
    const int rounds = 1 + int(rng_() % 4);
    for (int r = 0; r < rounds; ++r) {
      const size_t n = bytes.size();
      switch (rng_() % 9) {
        case 0: if (n) bytes[at(n)] ^= uint8_t(1u << (rng_() % 8)); break;
        case 1: if (n) bytes[at(n)] = uint8_t(rng_()); break;
        case 2: if (n) bytes.resize(at(n)); break;
        case 3: bytes.insert(bytes.begin() + long(at(n)), uint8_t(rng_())); break;
        case 4: if (n > 2) bytes[1 + rng_() % 2] = uint8_t(rng_() % 2 ? 0xFF : 0); break;  // a length field
        case 5: if (n) bytes[0] = uint8_t(rng_() % 100); break;                            // a kind byte
        case 6: {  // a short run of bytes gone
          const size_t from = at(n), to = std::min(n, from + 1 + at(16));
          bytes.erase(bytes.begin() + long(from), bytes.begin() + long(to));
          break;
        }
        case 7:
          if (!tokens_.empty()) {
            const std::string& t = tokens_[rng_() % tokens_.size()];
            bytes.insert(bytes.begin() + long(at(n + 1)), t.begin(), t.end());
          }
          break;
        case 8: {  // a piece of another seed
          const Input& other = pick();
          if (other.empty()) break;
          const size_t from = at(other.size()), len = 1 + at(other.size() - from);
          bytes.insert(bytes.begin() + long(at(n + 1)), other.begin() + long(from), other.begin() + long(from + len));
          break;
        }
      }
    }
    return bytes;
  }

  std::mt19937 rng_;
  std::vector<Input> corpus_;
  std::vector<std::string> tokens_;
};

// libFuzzer's dictionary format: one quoted token a line, bytes outside printable ASCII as \xNN.
std::string dict_entry(const std::string& token) {
  std::string out = "\"";
  for (const unsigned char c : token) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += char(c);
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  return out + "\"";
}

int write_corpus(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  const auto corpus = rf::fuzz::seeds();
  for (size_t i = 0; i < corpus.size(); ++i) {
    std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(corpus[i].data()), std::streamsize(corpus[i].size()));
  }
  std::ofstream dict(dir.string() + ".dict", std::ios::trunc);
  for (const std::string& t : rf::fuzz::tokens()) dict << dict_entry(t) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  uint64_t limit = 0;  // inputs after the seeds; 0: as many as `seconds` allow
  unsigned seed = std::random_device{}();
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) limit = std::strtoull(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else if (!std::strcmp(argv[i], "--write-corpus") && i + 1 < argc) return write_corpus(argv[++i]);
    else files.emplace_back(argv[i]);
  }
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  std::snprintf(g_failure_file, sizeof g_failure_file, "fuzz-failure-%s", name.c_str());
  for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(signal, on_failure);
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    run(Input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  const auto corpus = rf::fuzz::seeds();
  for (const Input& s : corpus) run(s);
  Mutator mutator(seed, corpus, rf::fuzz::tokens());
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  uint64_t runs = corpus.size();
  if (limit > 0) {
    for (uint64_t i = 0; i < limit; ++i, ++runs) run(mutator.next());
  } else {
    while (std::chrono::steady_clock::now() < end) {
      for (int batch = 0; batch < 16; ++batch, ++runs) {
        run(mutator.next());
      }
    }
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %llu inputs in %.1f s (seed %u), no failure\n", argv[0], static_cast<unsigned long long>(runs),
              took, seed);
  return 0;
}
