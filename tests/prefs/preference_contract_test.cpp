// The rules every preference store keeps, run against the memory store and the SQLite store.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "memory_preference_store.h"
#include "sqlite_preference_store.h"
#include "temp_folder.h"

namespace rf {
namespace {

using namespace std::string_literals;

// Runs one set of typed tests twice, once per factory, so both stores must give the same answers
// through the PreferenceStore interface. The fixture asks its factory for a new store before each
// test and keeps both until the test ends. Tests therefore start empty and share no keys. A
// further store joins by adding a factory with make() to the Stores list.
class MemoryFactory {
 public:
  std::unique_ptr<PreferenceStore> make() { return std::make_unique<MemoryPreferenceStore>(); }
};

// Owns the temporary folder its store lives in, so the factory must outlive the store it hands
// out.
class SqliteFactory {
 public:
  std::unique_ptr<PreferenceStore> make() {
    SqliteOpenResult opened = SqlitePreferenceStore::open(folder_.path() / "profile");
    // ASSERT_TRUE cannot be used in a function that returns a value. A failed open is recorded
    // here with its reason, and SetUp then stops the test on the null store.
    EXPECT_TRUE(opened.store) << opened.error;
    return std::move(opened.store);
  }

 private:
  test::TempFolder folder_;
};

template <class Factory>
class PreferenceContract : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = factory_.make();
    ASSERT_TRUE(store_);
  }
  // Declared before store_ because members are destroyed in reverse order: the store goes first,
  // then the factory with its folder.
  Factory factory_;
  std::unique_ptr<PreferenceStore> store_;
};

using Stores = ::testing::Types<MemoryFactory, SqliteFactory>;
TYPED_TEST_SUITE(PreferenceContract, Stores);

TYPED_TEST(PreferenceContract, AbsentKeysReadAsZeroAndEmpty) {
  // The base class depends on the template parameter, so its members are found only through
  // this->.
  PreferenceStore& store = *this->store_;
  EXPECT_FALSE(store.has_key("gold"));
  EXPECT_EQ(store.get_int("gold"), 0);
  EXPECT_EQ(store.get_string("gold"), "");
  EXPECT_TRUE(store.all().empty());
}

TYPED_TEST(PreferenceContract, ValuesRoundTrip) {
  struct IntCase {
    const char* key;
    int value;
  };
  struct TextCase {
    std::string key;
    std::string value;
  };
  const IntCase ints[] = {{"gold", 700}, {"hero0", 1}, {"min", INT_MIN}, {"max", INT_MAX}, {"zero", 0}, {"neg", -5}};
  // The s suffix keeps the embedded NUL: "a\0b"s is three bytes long, while a plain C string would
  // end after the first.
  const TextCase texts[] = {{"name", "Player123"},
                            {"empty", ""},
                            {"zh", "开枪"},
                            {"th", "เริ่ม"},
                            {"nul", "a\0b"s},
                            {"键", "value under a non-ASCII key"},
                            {"", "the empty key is a key"}};
  PreferenceStore& store = *this->store_;
  for (const IntCase& c : ints) ASSERT_TRUE(store.set_int(c.key, c.value)) << c.key;
  for (const TextCase& c : texts) ASSERT_TRUE(store.set_string(c.key, c.value)) << c.key;
  for (const IntCase& c : ints) {
    EXPECT_TRUE(store.has_key(c.key)) << c.key;
    EXPECT_EQ(store.get_int(c.key), c.value) << c.key;
  }
  for (const TextCase& c : texts) {
    EXPECT_TRUE(store.has_key(c.key)) << c.key;
    EXPECT_EQ(store.get_string(c.key), c.value) << c.key;
  }
}

// A key holds one value of one kind; reading it as the other kind gives that kind's default.
TYPED_TEST(PreferenceContract, LastWriteDecidesTheKind) {
  PreferenceStore& store = *this->store_;
  ASSERT_TRUE(store.set_int("reward", 1));
  EXPECT_EQ(store.get_string("reward"), "");
  ASSERT_TRUE(store.set_string("reward", "12"));
  EXPECT_TRUE(store.has_key("reward"));
  EXPECT_EQ(store.get_int("reward"), 0) << "a string is never parsed as a number";
  EXPECT_EQ(store.get_string("reward"), "12");
  ASSERT_TRUE(store.set_int("reward", 0));
  EXPECT_TRUE(store.has_key("reward")) << "zero is a stored value, not an absent key";
  EXPECT_EQ(store.get_int("reward"), 0);
  EXPECT_EQ(store.get_string("reward"), "");
  ASSERT_EQ(store.all().size(), 1u);
}

TYPED_TEST(PreferenceContract, AllListsEveryKeyInByteOrder) {
  PreferenceStore& store = *this->store_;
  ASSERT_TRUE(store.set_string("name", "Ann"));
  ASSERT_TRUE(store.set_int("hero10", 1));
  ASSERT_TRUE(store.set_int("Gold", 3));
  ASSERT_TRUE(store.set_int("hero2", 1));
  ASSERT_TRUE(store.set_int("\xc3\xa9t\xc3\xa9", 4));  // bytes above 0x7f sort after ASCII
  // Overwriting must not add a second entry, so the list below has five keys for six writes.
  ASSERT_TRUE(store.set_int("hero2", 0));
  const std::vector<PrefEntry> entries = store.all();
  std::vector<std::string> keys;
  for (const PrefEntry& e : entries) keys.push_back(e.key);
  // Bytes are compared, not numbers or letters without case: "hero10" precedes "hero2" because '1'
  // is below '2', and "Gold" leads because 'G' is below 'h'.
  EXPECT_EQ(keys, (std::vector<std::string>{"Gold", "hero10", "hero2", "name", "\xc3\xa9t\xc3\xa9"}));
  EXPECT_EQ(entries[2].value, PrefValue(0));
  EXPECT_EQ(entries[3].value, PrefValue("Ann"s));
}

// Keys written together: each takes its value, kinds may change, and a key named twice keeps the
// later value whatever the store held before (including the earlier value itself).
TYPED_TEST(PreferenceContract, ABatchSetsEveryKeyAndTheLaterOfTwoValuesWins) {
  PreferenceStore& store = *this->store_;
  ASSERT_TRUE(store.set_int("gold", 700));
  ASSERT_TRUE(store.set_int("level", 2));
  ASSERT_TRUE(store.set_all({{"gold", 400}, {"hero7", 1}, {"level", "x"s}, {"gold", 700}, {"acct_id", "id-42"s}}));
  EXPECT_EQ(store.get_int("gold"), 700) << "the later value, though the store held it before";
  EXPECT_EQ(store.get_int("hero7"), 1);
  EXPECT_EQ(store.get_string("level"), "x");
  EXPECT_EQ(store.get_string("acct_id"), "id-42");
  EXPECT_EQ(store.all().size(), 4u);
  EXPECT_TRUE(store.set_all({})) << "an empty batch stores nothing and is no failure";
  EXPECT_EQ(store.all().size(), 4u);
}

}  // namespace
}  // namespace rf
