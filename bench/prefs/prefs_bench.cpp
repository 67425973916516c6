// Cost of the persisted preference store: a durable write waits for the disk, a read does not.
// Run from a folder on the disk the game will use: RF_BENCH_DIR chooses it (default: the temp
// directory).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sqlite_preference_store.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

class BenchFolder {
 public:
  BenchFolder() {
    const char* base = std::getenv("RF_BENCH_DIR");
    std::string pattern = ((base ? fs::path(base) : fs::temp_directory_path()) / "rf-prefs-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::unique_ptr<SqlitePreferenceStore> open_store(const BenchFolder& folder, benchmark::State& state) {
  SqliteOpenResult opened = SqlitePreferenceStore::open(folder.path());
  if (!opened.store) state.SkipWithError(opened.error.c_str());
  return std::move(opened.store);
}

// 64 hero keys in one write.
bool fill(SqlitePreferenceStore& store, benchmark::State& state) {
  std::vector<PrefEntry> heroes;
  for (int i = 0; i < 64; ++i) heroes.push_back({"hero" + std::to_string(i), i});
  if (store.set_all(heroes)) return true;
  state.SkipWithError("write failed");
  return false;
}

// The common case: one key, such as "gold", rewritten with a new value.
void BM_SetIntDurable(benchmark::State& state) {
  BenchFolder folder;
  auto store = open_store(folder, state);
  if (!store) return;
  int value = 0;
  for (auto _ : state)
    if (!store->set_int("gold", ++value)) state.SkipWithError("write failed");
}
BENCHMARK(BM_SetIntDurable)->UseRealTime()->Unit(benchmark::kMicrosecond);

// New keys each time, so the table grows while writing.
void BM_SetIntNewKeys(benchmark::State& state) {
  BenchFolder folder;
  auto store = open_store(folder, state);
  if (!store) return;
  int i = 0;
  for (auto _ : state)
    if (!store->set_int("hero" + std::to_string(i++), 1)) state.SkipWithError("write failed");
}
BENCHMARK(BM_SetIntNewKeys)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SetStringDurable(benchmark::State& state) {
  BenchFolder folder;
  auto store = open_store(folder, state);
  if (!store) return;
  int i = 0;
  for (auto _ : state)
    if (!store->set_string("name", "Player" + std::to_string(i++))) state.SkipWithError("write failed");
}
BENCHMARK(BM_SetStringDurable)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A purchase: the gold and the hero in one transaction (the same single sync as one key).
void BM_SetAllPurchase(benchmark::State& state) {
  BenchFolder folder;
  auto store = open_store(folder, state);
  if (!store) return;
  int i = 0;
  for (auto _ : state) {
    const std::vector<PrefEntry> purchase{{"gold", 100000 - i}, {"hero" + std::to_string(i), 1}};
    ++i;
    if (!store->set_all(purchase)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_SetAllPurchase)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Writing the value the store already holds does not touch the disk.
void BM_SetIntUnchanged(benchmark::State& state) {
  BenchFolder folder;
  auto store = open_store(folder, state);
  if (!store || !store->set_int("gold", 700)) return;
  for (auto _ : state) benchmark::DoNotOptimize(store->set_int("gold", 700));
}
BENCHMARK(BM_SetIntUnchanged);

void BM_GetInt(benchmark::State& state) {
  BenchFolder folder;
  auto store = open_store(folder, state);
  if (!store) return;
  if (!fill(*store, state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(store->get_int("hero17"));
}
BENCHMARK(BM_GetInt);

void BM_GetString(benchmark::State& state) {
  BenchFolder folder;
  auto store = open_store(folder, state);
  if (!store || !store->set_string("name", "Player123")) return;
  for (auto _ : state) benchmark::DoNotOptimize(store->get_string("name"));
}
BENCHMARK(BM_GetString);

// Start-up: open, check and load a profile of 64 keys.
void BM_OpenProfile(benchmark::State& state) {
  BenchFolder folder;
  {
    auto store = open_store(folder, state);
    if (!store || !fill(*store, state)) return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(open_store(folder, state));
}
BENCHMARK(BM_OpenProfile)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rf
