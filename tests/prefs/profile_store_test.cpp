// Starting a run with a profile that cannot be written: the game starts anyway, from memory, says
// why, and leaves the file exactly as it was. Also: a 0-byte file is a new profile only when it is
// one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "os_faults.h"
#include "profile_store.h"
#include "tests/support/file_bytes.h"
#include "temp_folder.h"

namespace rf {
namespace {

namespace fs = std::filesystem;
using Fault = test::OsFaults::Kind;

using test::read_bytes;

// Recognises a profile that was set aside by the ".corrupt-" part of its file name. The folder
// must exist, since directory_iterator throws otherwise.
bool any_moved_aside(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".corrupt-") != std::string::npos) return true;
  return false;
}

bool mentions(const ProfileStore& p, const std::string& words) {
  for (const std::string& n : p.notices)
    if (n.find(words) != std::string::npos) return true;
  return false;
}

std::string all_notices(const ProfileStore& p) {
  std::string text;
  for (const std::string& n : p.notices) text += n + "\n";
  return text;
}

class ProfileStoreTest : public ::testing::Test {
 protected:
  fs::path folder() const { return temp_.path() / "profile"; }
  fs::path file() const { return folder() / "prefs.sqlite3"; }

  // The opened store is local, so it is destroyed before this returns and tests can read the
  // file's bytes afterwards. An ASSERT failure here leaves only this helper, not the calling test.
  void write_profile() {
    SqliteOpenResult opened = SqlitePreferenceStore::open(folder());
    ASSERT_TRUE(opened.store) << opened.error;
    ASSERT_TRUE(opened.store->set_int("gold", 700));
    ASSERT_TRUE(opened.store->set_string("name", "Ann"));
  }

  ProfileStore open_quietly() {
    SqlitePreferenceSettings settings;
    // The callback holds this fixture's address, so a store opened here must not outlive the
    // fixture. Lines are copied into logged_ because a string_view does not own its text.
    settings.log = [this](std::string_view line) { logged_.emplace_back(line); };
    return open_profile_store(folder(), settings);
  }

  // This run's changes live in memory: they read back, and the file never sees them.
  void expect_runs_from_memory(ProfileStore& p) {
    ASSERT_TRUE(p.store);
    EXPECT_FALSE(p.saving);
    EXPECT_TRUE(mentions(p, "without saving")) << all_notices(p);
    EXPECT_TRUE(p.store->set_int("gold", 5));
    EXPECT_EQ(p.store->get_int("gold"), 5);
  }

  test::TempFolder temp_;
  std::vector<std::string> logged_;
};

struct UnwritableCase {
  const char* name;
  Fault fault;
  bool existing;      // a saved profile is there before the run
  const char* words;  // what the player is told
};

const UnwritableCase kUnwritable[] = {
    {"read-only folder, saved profile", Fault::read_only_folder, true, "profile is read-only"},
    {"read-only folder, no profile yet", Fault::read_only_folder, false, "profile is read-only"},
    {"read-only file", Fault::read_only_file, true, "profile is read-only"},
    {"disk full, saved profile", Fault::disk_full, true, "disk full"},
    {"disk full, no profile yet", Fault::disk_full, false, "disk full"},
};

TEST_F(ProfileStoreTest, AProfileThatCannotBeWrittenStillStartsFromMemoryAndSaysWhy) {
  for (const UnwritableCase& c : kUnwritable) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    fs::create_directories(folder());
    if (c.existing) write_profile();
    const std::string before = c.existing ? read_bytes(file()) : std::string();
    {
      // Declared before p, so p is destroyed first and its store closes while the faults are still
      // in force.
      test::OsFaults faults(c.fault, folder());
      ProfileStore p = open_quietly();
      EXPECT_EQ(p.failure, c.fault == Fault::disk_full ? StoreFailure::disk_full : StoreFailure::read_only);
      EXPECT_TRUE(mentions(p, c.words)) << all_notices(p);
      EXPECT_TRUE(mentions(p, file().string())) << all_notices(p);
      if (c.existing) {
        EXPECT_EQ(p.store->get_int("gold"), 700) << "the saved values are there for this run";
        EXPECT_EQ(p.store->get_string("name"), "Ann");
        EXPECT_TRUE(mentions(p, "saved profile")) << all_notices(p);
      } else {
        EXPECT_TRUE(p.store->all().empty());
      }
      // Must come after the checks on saved values, because it sets gold to 5 in the memory store.
      expect_runs_from_memory(p);
    }
    EXPECT_FALSE(any_moved_aside(folder()));
    if (!c.existing) continue;
    EXPECT_EQ(read_bytes(file()), before) << "the file is left as it was";
    // A new run without the fault reads 700, not the 5 set above, so the in-memory change never
    // reached the file.
    ProfileStore later = open_quietly();
    EXPECT_TRUE(later.saving) << all_notices(later);
    EXPECT_EQ(later.store->get_int("gold"), 700);
  }
}

// The same against the operating system's own permissions. Root is not stopped by them, so as root
// the open runs in a child process that has given root up.
TEST_F(ProfileStoreTest, ARealReadOnlyFolderStartsFromMemory) {
  write_profile();
  // Others need read and execute on the parent folder too, or the child without root could not
  // reach the profile folder at all.
  fs::permissions(temp_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  const std::string before = read_bytes(file());
  // Returns its verdict as text, empty for success, because a test failure recorded in a forked
  // child would not reach the parent.
  auto open_and_judge = [this]() -> std::string {
    ProfileStore p = open_quietly();
    if (p.failure != StoreFailure::read_only || !mentions(p, "profile is read-only")) return all_notices(p);
    if (p.saving || p.store->get_int("gold") != 700) return "the saved profile is not served from memory";
    return "";
  };
  std::string verdict;
  if (::geteuid() != 0) {
    verdict = open_and_judge();
  } else {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors, so it does not delete the
    // temporary folder the parent still uses.
    if (child == 0) {
      ::close(pipe_fds[0]);
      constexpr uid_t kNobody = 65534;
      // The group is changed first, since after setuid the process no longer has the right to
      // change it.
      std::string why = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? open_and_judge() : "cannot give root up";
      if (!why.empty() && ::write(pipe_fds[1], why.data(), why.size()) < 0) why.clear();
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    char buffer[4096];
    // Reading ends at 0, when no write end is open any more. That is why the parent closes its own
    // copy first; with it open, this loop would wait forever after the child exits.
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) verdict.append(buffer, size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child process failed";
  }
  // Write permission is given back before the checks so that the folder's contents can be removed
  // again, even if one of them fails.
  fs::permissions(folder(), fs::perms::owner_all);
  EXPECT_EQ(verdict, "");
  EXPECT_EQ(read_bytes(file()), before);
  EXPECT_FALSE(any_moved_aside(folder()));
}

TEST_F(ProfileStoreTest, AWriteOnAFullDiskSaysSoAndKeepsTheSavedValue) {
  write_profile();
  ProfileStore p = open_quietly();
  ASSERT_TRUE(p.saving) << all_notices(p);
  {
    // The store is already open at this point. OsFaults also collects descriptors open under the
    // folder, so writes through the existing connection fail too.
    test::OsFaults faults(Fault::disk_full, folder());
    EXPECT_FALSE(p.store->set_int("gold", 800));
  }
  EXPECT_EQ(p.store->get_int("gold"), 700);
  // One refused write gives exactly one log line, and the successful open before it logged
  // nothing.
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_NE(logged_[0].find("disk full"), std::string::npos) << logged_[0];
  EXPECT_TRUE(p.store->set_int("gold", 900)) << "room again: saving goes on";
}

// SQLite reads a 0-byte file as an empty database: a new profile when it may be written, but a file
// we may not write, or cannot read, is nobody's to replace or move.
struct EmptyFileCase {
  const char* name;
  // Fault has no value for "none", so this flag decides whether fault applies; the disk_full in
  // the first row is never installed.
  bool faulted;
  Fault fault;
  bool saving;
  const char* words;
};

const EmptyFileCase kEmptyFiles[] = {
    {"0-byte file", false, Fault::disk_full, true, ""},
    {"0-byte read-only file", true, Fault::read_only_file, false, "profile is read-only"},
    {"0-byte unreadable file", true, Fault::unreadable_file, false, "cannot be read"},
};

TEST_F(ProfileStoreTest, AZeroByteFileIsANewProfileOnlyWhenItIsOne) {
  for (const EmptyFileCase& c : kEmptyFiles) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    fs::create_directories(folder());
    std::ofstream(file()).close();
    {
      // The optional lets a row run without faults. It is declared outside p's lifetime, so any
      // fault outlasts the store.
      std::optional<test::OsFaults> faults;
      if (c.faulted) faults.emplace(c.fault, folder());
      ProfileStore p = open_quietly();
      ASSERT_TRUE(p.store);
      EXPECT_EQ(p.saving, c.saving) << all_notices(p);
      EXPECT_TRUE(p.store->all().empty());
      // Tests the first character: an empty string means the row expects no particular words.
      if (*c.words) {
        EXPECT_TRUE(mentions(p, c.words)) << all_notices(p);
      }
      if (c.saving) {
        EXPECT_TRUE(p.notices.empty()) << all_notices(p);
        EXPECT_TRUE(p.store->set_int("gold", 10));
      }
    }
    EXPECT_FALSE(any_moved_aside(folder()));
    if (!c.saving) {
      EXPECT_EQ(fs::file_size(file()), 0u) << "not set up as a new profile";
      continue;
    }
    // Opening again proves that the 10 was written to the file and not just held by the first
    // store.
    ProfileStore again = open_quietly();
    EXPECT_TRUE(again.saving);
    EXPECT_EQ(again.store->get_int("gold"), 10);
  }
}

// A profile set up by this store that holds no keys yet is fine, not damage.
TEST_F(ProfileStoreTest, AnEmptyProfileIsKept) {
  { ASSERT_TRUE(SqlitePreferenceStore::open(folder()).store); }
  // A profile that was set up but has no keys still has content on disk, which sets it apart from
  // the 0-byte files above.
  ASSERT_GT(fs::file_size(file()), 0u);
  ProfileStore p = open_quietly();
  EXPECT_TRUE(p.saving) << all_notices(p);
  EXPECT_TRUE(p.notices.empty()) << all_notices(p);
  EXPECT_FALSE(any_moved_aside(folder()));
  EXPECT_TRUE(logged_.empty());
}

TEST_F(ProfileStoreTest, ADamagedProfileIsMovedAsideAndAFreshOneStarted) {
  fs::create_directories(folder());
  std::ofstream(file()) << "not a database";
  ProfileStore p = open_quietly();
  // Saving is on although a failure is reported: the failure describes the old file, while the
  // store writes to the fresh one.
  EXPECT_TRUE(p.saving) << all_notices(p);
  EXPECT_EQ(p.failure, StoreFailure::damaged);
  EXPECT_TRUE(mentions(p, "moved aside")) << all_notices(p);
  EXPECT_TRUE(mentions(p, "starting a fresh profile")) << all_notices(p);
  EXPECT_TRUE(any_moved_aside(folder()));
  EXPECT_TRUE(p.store->set_int("gold", 1));
}

}  // namespace
}  // namespace rf
