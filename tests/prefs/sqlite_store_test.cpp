// The SQLite store's own promises: what survives a reopen, what a failed write leaves behind,
// and how a damaged file is kept aside instead of being wiped.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "sqlite_preference_store.h"
#include "tests/support/file_bytes.h"
#include "temp_folder.h"

namespace rf {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using test::read_bytes;
using test::write_bytes;

// Runs SQL on a plain connection, as another program would.
void run_sql(const fs::path& file, const std::string& sql) {
  // sqlite3_open creates a missing file, which the damage cases that start from an empty folder
  // need.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // The message is freed only after the expectation has printed it. On success it is still null,
  // which sqlite3_free accepts.
  sqlite3_free(error);
  // In write-ahead mode, closing the last connection folds the log into the main file and deletes
  // it. The damage test counts on that when it demands a single file.
  sqlite3_close(db);
}

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted to make lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

class SqliteStoreTest : public ::testing::Test {
 protected:
  // Two levels that do not exist yet, so opening the store has to create the parents as well. One
  // test also puts a plain file at the upper level to make that fail.
  fs::path profile() const { return temp_.path() / "profile" / "nested"; }
  fs::path file() const { return profile() / "prefs.sqlite3"; }

  // Expects a successful open with nothing moved aside. These checks do not stop the test, so the
  // result may be null and callers assert on it before use.
  std::unique_ptr<SqlitePreferenceStore> open_ok(SqlitePreferenceSettings settings = {}) {
    SqliteOpenResult opened = SqlitePreferenceStore::open(profile(), std::move(settings));
    EXPECT_TRUE(opened.store) << opened.error;
    EXPECT_TRUE(opened.moved_aside.empty());
    // The store is a member of a local object, so it would not be moved implicitly, and a
    // unique_ptr cannot be copied.
    return std::move(opened.store);
  }

  // GoogleTest builds a new fixture for each test, so no test sees another's files. The folder
  // goes after the test body has ended and its local stores are closed.
  test::TempFolder temp_;
};

TEST_F(SqliteStoreTest, EverythingWrittenIsThereAfterReopen) {
  {
    auto store = open_ok();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->file(), file());
    ASSERT_TRUE(store->set_int("gold", 700));
    ASSERT_TRUE(store->set_string("name", "玩家 ผู้เล่น"));
    // The same key is written as an integer and then as text. The later write must replace both
    // the value and its type, leaving one entry.
    ASSERT_TRUE(store->set_int("kind", 5));
    ASSERT_TRUE(store->set_string("kind", "now text"));
    // The s suffix keeps all three bytes. A plain literal would end at the leading zero byte and
    // store an empty string.
    ASSERT_TRUE(store->set_string("bytes", "\0\xff\x01"s));
    ASSERT_TRUE(store->set_int("gold", 650));
  }
  auto again = open_ok();
  ASSERT_TRUE(again);
  // Listed in key order, not in the order of writing, because the loop below compares entry by
  // entry.
  const std::vector<PrefEntry> expected = {{"bytes", "\0\xff\x01"s},
                                           {"gold", 650},
                                           {"kind", "now text"s},
                                           {"name", "玩家 ผู้เล่น"s}};
  const std::vector<PrefEntry> actual = again->all();
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].key, expected[i].key);
    EXPECT_EQ(actual[i].value, expected[i].value) << expected[i].key;
  }
  // Asking for an integer under a key that now holds text gives the default 0.
  EXPECT_EQ(again->get_int("kind"), 0);
}

TEST_F(SqliteStoreTest, OversizedWritesAreRefusedAndLoseNothing) {
  std::vector<std::string> logged;
  SqlitePreferenceSettings settings;
  settings.max_key_bytes = 8;
  settings.max_value_bytes = 16;
  settings.log = [&](std::string_view line) { logged.emplace_back(line); };
  {
    auto store = open_ok(settings);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set_string("name", "short"));
    // 17 bytes against a limit of 16. The refused write must leave "short" in place; the 16-byte
    // write two lines on is then accepted.
    EXPECT_FALSE(store->set_string("name", std::string(17, 'x')));
    EXPECT_FALSE(store->set_int("a-key-too-long", 1));
    EXPECT_TRUE(store->set_string("name", std::string(16, 'y'))) << "the limit itself is allowed";
    EXPECT_FALSE(store->has_key("a-key-too-long"));
  }
  // One line for each of the two refusals, in call order; the accepted writes log nothing.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("max_value_bytes"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find("max_key_bytes"), std::string::npos) << logged[1];
  auto again = open_ok(settings);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get_string("name"), std::string(16, 'y'));
  EXPECT_EQ(again->all().size(), 1u);
}

// Another process holding the write lock makes a write fail after the busy timeout; the cache
// must keep the value the file has, and the store works again once the lock is gone.
TEST_F(SqliteStoreTest, WriteBlockedByAnotherConnectionFailsCleanly) {
  std::vector<std::string> logged;
  SqlitePreferenceSettings settings;
  // Keeps the wait short: the blocked write gives up after about 50 ms.
  settings.busy_timeout_ms = 50;
  settings.log = [&](std::string_view line) { logged.emplace_back(line); };
  auto store = open_ok(settings);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->set_int("gold", 1));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once without changing any data, so the store's write
  // is blocked while the file still says 1.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(store->set_int("gold", 2));
  EXPECT_EQ(store->get_int("gold"), 1);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("\"gold\" not saved"), std::string::npos) << logged[0];
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  EXPECT_TRUE(store->set_int("gold", 3));
  // Closes the store first, so that the 3 below is read from the file.
  store.reset();
  auto again = open_ok();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get_int("gold"), 3);
}

struct DamageCase {
  const char* name;
  std::function<void(const fs::path& file)> damage;
  const char* reason;  // expected in the error text
};

// Leaves a valid, closed store of 400 keys. The values alone take 40,000 bytes, about ten pages of
// 4096, so there are pages beyond the first few to damage.
void fill_store(const fs::path& folder) {
  SqliteOpenResult opened = SqlitePreferenceStore::open(folder);
  ASSERT_TRUE(opened.store) << opened.error;
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(opened.store->set_string("key" + std::to_string(i), std::string(100, 'v')));
}

const DamageCase kDamageCases[] = {
    {"garbage", [](const fs::path& f) { write_bytes(f, std::string(5000, '\x5a')); }, "not a database"},
    {"text file", [](const fs::path& f) { write_bytes(f, "gold=700\nname=Ann\n"); }, "not a database"},
    {"foreign database",
     [](const fs::path& f) { run_sql(f, "CREATE TABLE scores(player TEXT, points INTEGER)"); },
     "another schema"},
    {"prefs table of another shape",
     [](const fs::path& f) { run_sql(f, "CREATE TABLE prefs(key TEXT, value TEXT); PRAGMA user_version = 1"); },
     "another schema"},
    {"newer version",
     [](const fs::path& f) {
       // The file is a normal store except for its version number, so only that number can be the
       // reason for refusing it.
       fill_store(f.parent_path());
       run_sql(f, "PRAGMA user_version = 2");
     },
     "another schema"},
    {"overwritten page",
     [](const fs::path& f) {
       fill_store(f.parent_path());
       std::string bytes = read_bytes(f);
       ASSERT_GT(bytes.size(), 3 * 4096u);
       // Overwrites bytes 8192 to 8255, the start of the third page if pages are 4096 bytes. The
       // database header in the first page stays intact, so the file still passes for SQLite and
       // the damage has to be found further in.
       for (size_t i = 2 * 4096; i < 2 * 4096 + 64; ++i) bytes[i] = '\xff';
       write_bytes(f, bytes);
     },
     "damaged"},
};

TEST_F(SqliteStoreTest, DamagedFileIsMovedAsideUntouchedNeverWiped) {
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.name);
    // Also deletes the file kept by the previous case, so names and counts start afresh.
    fs::remove_all(profile());
    fs::create_directories(profile());
    c.damage(file());
    ASSERT_FALSE(fs::exists(profile() / "prefs.sqlite3-wal")) << "the case must leave one file";
    // Read after the damage and before the open, as the reference for the byte comparison below.
    const std::string before = read_bytes(file());

    SqliteOpenResult opened = SqlitePreferenceStore::open(profile());
    EXPECT_FALSE(opened.store);
    EXPECT_NE(opened.error.find(c.reason), std::string::npos) << opened.error;
    EXPECT_NE(opened.error.find(file().string()), std::string::npos) << opened.error;
    ASSERT_FALSE(opened.moved_aside.empty()) << opened.error;
    EXPECT_NE(opened.error.find(opened.moved_aside.string()), std::string::npos) << opened.error;
    EXPECT_EQ(opened.moved_aside.parent_path(), profile());
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // name is free.
    EXPECT_EQ(opened.moved_aside.filename().string().rfind("prefs.sqlite3.corrupt-", 0), 0u);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(read_bytes(opened.moved_aside), before) << "the kept file must be the damaged one, unchanged";

    // The caller may then start afresh; the kept file stays.
    auto fresh = open_ok();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->all().empty());
    EXPECT_TRUE(fs::exists(opened.moved_aside));
  }
}

// Rows this store cannot have written, as another program or a bad disk sector might leave them.
struct BadValueCase {
  const char* name;
  const char* sql;      // damages key3
  const char* shown;    // expected in the report, besides the key
};

const BadValueCase kBadValueCases[] = {
    {"integer wider than an int", "UPDATE prefs SET kind = 0, int_value = 1099511627776, text_value = NULL WHERE key = 'key3'",
     "1099511627776"},
    {"kind breaking the table's rules",
     "PRAGMA ignore_check_constraints = 1; UPDATE prefs SET kind = 7 WHERE key = 'key3'", "kind 7"},
    {"integer kind without an integer", "UPDATE prefs SET kind = 0, int_value = NULL WHERE key = 'key3'",
     "integer NULL"},
    {"text kind without text", "UPDATE prefs SET kind = 1, int_value = 12, text_value = NULL WHERE key = 'key3'",
     "integer 12, text NULL"},
};

TEST_F(SqliteStoreTest, ABadValueCostsOnlyItself) {
  for (const BadValueCase& c : kBadValueCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(profile());
    fill_store(profile());
    run_sql(file(), c.sql);
    std::vector<std::string> logged;
    SqlitePreferenceSettings settings;
    settings.log = [&](std::string_view line) { logged.emplace_back(line); };
    {
      auto store = open_ok(settings);
      ASSERT_TRUE(store);
      EXPECT_FALSE(store->has_key("key3"));
      EXPECT_EQ(store->get_int("key3"), 0);
      EXPECT_EQ(store->get_string("key3"), "");
      // 400 keys were written and only key3 is dropped.
      ASSERT_EQ(store->all().size(), 399u) << "every other key is kept";
      EXPECT_EQ(store->get_string("key399"), std::string(100, 'v'));
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_NE(logged[0].find("\"key3\""), std::string::npos) << logged[0];
      EXPECT_NE(logged[0].find(c.shown), std::string::npos) << logged[0];
      for (const fs::path& name : files_in(profile()))
        EXPECT_EQ(name.string().find(".corrupt-"), std::string::npos) << name;
      // Writing the key again replaces the bad row.
      ASSERT_TRUE(store->set_int("key3", 30));
    }
    // Emptied so that the second open is judged by its own lines: the rewritten row must bring no
    // further complaint.
    logged.clear();
    auto again = open_ok(settings);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get_int("key3"), 30);
    EXPECT_EQ(again->all().size(), 400u);
    // The message is evaluated only when the check fails, and then the list has a first line.
    EXPECT_TRUE(logged.empty()) << logged[0];
  }
}

// A damaged file's write-ahead log goes with it, under the matching name, so the pair still
// opens together for inspection.
TEST_F(SqliteStoreTest, DamagedFileKeepsItsSideFilesAndNameClashesGetANewName) {
  fs::create_directories(profile());
  write_bytes(file(), "not sqlite at all");
  write_bytes(profile() / "prefs.sqlite3-wal", "log bytes");
  SqliteOpenResult first = SqlitePreferenceStore::open(profile());
  ASSERT_FALSE(first.store);
  ASSERT_FALSE(first.moved_aside.empty()) << first.error;
  EXPECT_EQ(read_bytes(first.moved_aside.string() + "-wal"), "log bytes");

  // The first open moved the file away, so the name is free again. A second damaged file so soon
  // must not take the first one's name, or it would replace the kept copy.
  write_bytes(file(), "damaged again, within the same second");
  SqliteOpenResult second = SqlitePreferenceStore::open(profile());
  ASSERT_FALSE(second.moved_aside.empty()) << second.error;
  EXPECT_NE(second.moved_aside, first.moved_aside);
  EXPECT_EQ(read_bytes(first.moved_aside), "not sqlite at all");
  EXPECT_EQ(read_bytes(second.moved_aside), "damaged again, within the same second");
}

// Failures that say nothing about the file's content must not move anything.
TEST_F(SqliteStoreTest, OpenFailuresThatAreNotDamageMoveNothing) {
  // This is the parent of the profile folder, so creating the folder below it must fail.
  const fs::path blocker = temp_.path() / "profile";
  write_bytes(blocker, "a file where the profile folder should be");
  SqliteOpenResult opened = SqlitePreferenceStore::open(profile());
  EXPECT_FALSE(opened.store);
  EXPECT_NE(opened.error.find("cannot create the profile folder"), std::string::npos) << opened.error;
  EXPECT_TRUE(opened.moved_aside.empty());
  EXPECT_EQ(read_bytes(blocker), "a file where the profile folder should be");

  fs::remove(blocker);
  // Makes a directory at the very path of the database file.
  fs::create_directories(file());
  opened = SqlitePreferenceStore::open(profile());
  EXPECT_FALSE(opened.store);
  EXPECT_NE(opened.error.find("not a regular file"), std::string::npos) << opened.error;
  EXPECT_TRUE(opened.moved_aside.empty());
  EXPECT_EQ(files_in(profile()), std::vector<fs::path>{"prefs.sqlite3"});
}

}  // namespace
}  // namespace rf
