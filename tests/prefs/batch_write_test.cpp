// Keys written together are all stored or none is: a fault at any point of the write (a key the
// file refuses before, between or after others, a full disk at the commit, a value over the limit)
// leaves every key of the batch as it was, in the store and in the file, and the next write works.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "os_faults.h"
#include "pref_entry_print.h"
#include "refused_key.h"
#include "sqlite_preference_store.h"
#include "temp_folder.h"

namespace rf {

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The profile before each case: 700 gold at level 2, heroes 0..5, the last account's id.
// In key order, as all() lists them.
const std::vector<PrefEntry> kBefore = {
    {"acct_gold", 700}, {"acct_id", "id-7"s}, {"gold", 700}, {"hero0", 1}, {"hero5", 1}, {"level", 2}};

enum class BatchFault { refused_key, disk_full, oversized_value };

struct BatchCase {
  const char* name;
  std::vector<PrefEntry> batch;
  BatchFault fault;
  const char* refused = "";  // the key the file refuses, with BatchFault::refused_key
};

const BatchCase kCases[] = {
    {"a purchase whose hero is refused after its gold", {{"gold", 100}, {"hero7", 1}}, BatchFault::refused_key, "hero7"},
    {"a purchase whose gold is refused first", {{"gold", 100}, {"hero7", 1}}, BatchFault::refused_key, "gold"},
    {"a level result whose level is refused after its gold", {{"gold", 1000}, {"level", 3}}, BatchFault::refused_key,
     "level"},
    {"a merge refused in the middle",
     {{"gold", 1500}, {"hero7", 1}, {"hero9", 1}, {"acct_id", "id-42"s}, {"acct_gold", 1500}},
     BatchFault::refused_key,
     "hero9"},
    {"a merge refused at an existing key it replaces", {{"hero5", 0}, {"gold", 900}, {"acct_id", "id-42"s}},
     BatchFault::refused_key, "acct_id"},
    {"a purchase on a full disk", {{"gold", 100}, {"hero7", 1}}, BatchFault::disk_full},
    {"a merge whose last value is over the limit", {{"gold", 1500}, {"acct_id", std::string(65, 'i')}},
     BatchFault::oversized_value},
};

std::optional<PrefValue> stored(const PreferenceStore& store, const std::string& key) {
  for (const PrefEntry& e : store.all())
    if (e.key == key) return e.value;
  return std::nullopt;
}

class BatchWriteTest : public ::testing::Test {
 protected:
  fs::path folder() const { return temp_.path() / "profile"; }
  fs::path file() const { return folder() / "prefs.sqlite3"; }
  SqlitePreferenceSettings settings() {
    SqlitePreferenceSettings s;
    s.max_value_bytes = 64;
    s.log = [this](std::string_view line) { logged_.emplace_back(line); };
    return s;
  }
  std::unique_ptr<SqlitePreferenceStore> open() {
    SqliteOpenResult opened = SqlitePreferenceStore::open(folder(), settings());
    EXPECT_TRUE(opened.store) << opened.error;
    return std::move(opened.store);
  }

  test::TempFolder temp_;
  std::vector<std::string> logged_;
};

TEST_F(BatchWriteTest, AFaultAnywhereInABatchLeavesEveryKeyAsItWas) {
  for (const BatchCase& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    logged_.clear();
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set_all(kBefore));
    {
      std::optional<test::RefusedKey> refused;
      std::optional<test::OsFaults> full;
      if (c.fault == BatchFault::refused_key) {
        refused.emplace(file(), c.refused);
        ASSERT_EQ(refused->error(), "");
      }
      if (c.fault == BatchFault::disk_full) full.emplace(test::OsFaults::Kind::disk_full, folder());
      EXPECT_FALSE(store->set_all(c.batch));
    }
    EXPECT_EQ(store->all(), kBefore) << "the store serves what the file holds";
    ASSERT_EQ(logged_.size(), 1u) << "one line for the failed write";
    if (c.fault != BatchFault::oversized_value)
      EXPECT_NE(logged_[0].find("\"" + c.batch.front().key + "\""), std::string::npos) << logged_[0];

    // The failed write left no transaction open: the next one is stored, and only it.
    ASSERT_TRUE(store->set_int("hints", 3));
    store.reset();
    auto again = open();
    ASSERT_TRUE(again);
    std::vector<PrefEntry> expected = kBefore;
    expected.push_back({"hints", 3});
    std::sort(expected.begin(), expected.end(), [](const PrefEntry& a, const PrefEntry& b) { return a.key < b.key; });
    EXPECT_EQ(again->all(), expected) << "nothing of the batch reached the file";
  }
}

// The same batches without a fault are stored whole, and survive a reopen.
TEST_F(BatchWriteTest, ABatchWithoutAFaultIsStoredWhole) {
  for (const BatchCase& c : kCases) {
    if (c.fault == BatchFault::oversized_value) continue;
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set_all(kBefore));
    ASSERT_TRUE(store->set_all(c.batch));
    const std::vector<PrefEntry> served = store->all();
    store.reset();
    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->all(), served);
    for (const PrefEntry& e : c.batch) EXPECT_EQ(stored(*again, e.key), e.value) << e.key;
  }
}

}  // namespace
}  // namespace rf
