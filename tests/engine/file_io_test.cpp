// Whole-file writes and bounded reads against what a path may name besides a regular file: each
// target keeps its type unless it is a regular file being replaced, refusals say why, and no
// temporary file is left beside the target. Devices are left to the executable's test, which runs
// unprivileged; here every target lives in a fresh folder.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/engine/bounded_file.h"
#include "platform/engine/safe_file.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "rf-files-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
    return out;
  }

 private:
  fs::path path_;
};

std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

enum class Target { none, regular, link_to_regular, dangling_link, fifo, folder };
enum class Outcome { replaced, refused };

struct Case {
  const char* name;
  Target target;
  bool owner_only;  // the session file's rules: no link followed, no special file written
  Outcome outcome;
  const char* says;  // part of the refusal
};

void make(const Folder& f, Target t) {
  const fs::path out = f.path() / "out";
  switch (t) {
    case Target::none: break;
    case Target::regular: std::ofstream(out) << "old"; break;
    case Target::link_to_regular:
      std::ofstream(f.path() / "real") << "old";
      fs::create_symlink("real", out);
      break;
    case Target::dangling_link: fs::create_symlink("gone", out); break;
    case Target::fifo: ASSERT_EQ(::mkfifo(out.c_str(), 0644), 0); break;
    case Target::folder: fs::create_directory(out); break;
  }
}

TEST(WholeFileWrite, EachTargetIsReplacedOrRefusedAndKeepsItsType) {
  const Case cases[] = {
      {"new file", Target::none, false, Outcome::replaced, ""},
      {"regular file", Target::regular, false, Outcome::replaced, ""},
      {"symlink to a file", Target::link_to_regular, false, Outcome::replaced, ""},
      {"dangling symlink", Target::dangling_link, false, Outcome::refused, "symlink to nothing (gone)"},
      {"FIFO nobody reads", Target::fifo, false, Outcome::refused, "nobody reads the FIFO"},
      {"folder", Target::folder, false, Outcome::refused, "is a folder"},
      {"owner-only new file", Target::none, true, Outcome::replaced, ""},
      {"owner-only over a symlink", Target::link_to_regular, true, Outcome::refused, "is a symlink"},
      {"owner-only over a dangling symlink", Target::dangling_link, true, Outcome::refused, "is a symlink"},
      {"owner-only over a FIFO", Target::fifo, true, Outcome::refused, "only a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    make(f, c.target);
    const std::set<std::string> before = f.names();
    WholeFileRules rules;
    rules.what = "picture";
    if (c.owner_only) {
      rules.mode = 0600;
      rules.follow_symlink = false;
      rules.special_in_place = false;
    }
    const fs::path out = f.path() / "out";
    std::string error;
    const bool ok = write_whole_file(out.string(), "new", rules, error);
    EXPECT_EQ(ok, c.outcome == Outcome::replaced) << error;
    if (c.outcome == Outcome::refused) {
      EXPECT_NE(error.find("picture " + out.string() + ": "), std::string::npos) << error;
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Nothing new beside the target, whatever happened: a new file adds exactly its own name.
    std::set<std::string> after = before;
    after.insert("out");
    EXPECT_EQ(f.names(), after);
    const fs::file_status link = fs::symlink_status(out);
    switch (c.target) {
      case Target::none:
        EXPECT_EQ(text_of(out), "new");
        EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms(c.owner_only ? 0600 : 0644));
        break;
      case Target::regular: EXPECT_EQ(text_of(out), "new"); break;
      case Target::link_to_regular:
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(text_of(f.path() / "real"), ok ? "new" : "old");
        break;
      case Target::dangling_link: EXPECT_TRUE(fs::is_symlink(link)); break;
      case Target::fifo: EXPECT_TRUE(fs::is_fifo(link)); break;
      case Target::folder: EXPECT_TRUE(fs::is_directory(link)); break;
    }
  }
}

// A FIFO with a reader gets the bytes in place and stays a FIFO.
TEST(WholeFileWrite, AFifoWithAReaderIsWrittenInPlace) {
  Folder f;
  const fs::path out = f.path() / "out";
  ASSERT_EQ(::mkfifo(out.c_str(), 0644), 0);
  const int reader = ::open(out.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  ASSERT_TRUE(write_whole_file(out.string(), "bytes", {}, error)) << error;
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  EXPECT_EQ(std::string(got), "bytes");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(out)));
  EXPECT_EQ(f.names(), std::set<std::string>{"out"});
}

// A file size limit (the disk filling up) fails the write part-way: the old file stays whole
// and the temporary file is gone. Run in a child, so the limit holds nobody else.
TEST(WholeFileWrite, AFullDiskLeavesTheOldFileAndNoTemporary) {
  Folder f;
  const fs::path out = f.path() / "out";
  std::ofstream(out) << "old";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool ok = write_whole_file(out.string(), std::string(64 * 1024, 'x'), {}, error);
    ::_exit(!ok && error.find("File too large") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with the limit's message";
  EXPECT_EQ(text_of(out), "old");
  EXPECT_EQ(f.names(), std::set<std::string>{"out"});
}

// Reading: only a regular file (or a symlink to one); a FIFO without a writer is refused at once.
TEST(BoundedRead, OnlyRegularFilesAreRead) {
  Folder f;
  std::ofstream(f.path() / "real") << "text";
  fs::create_symlink("real", f.path() / "link");
  fs::create_symlink("gone", f.path() / "dangling");
  ASSERT_EQ(::mkfifo((f.path() / "fifo").c_str(), 0644), 0);
  fs::create_directory(f.path() / "folder");
  const struct {
    const char* name;
    bool ok;
    const char* says;
  } cases[] = {
      {"real", true, ""},
      {"link", true, ""},
      {"dangling", false, "cannot open"},
      {"fifo", false, "is a FIFO, not a regular file"},
      {"folder", false, "is a directory"},
      {"missing", false, "cannot open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text, error;
    const bool ok = read_bounded_file((f.path() / c.name).string(), 100, text, error);
    EXPECT_EQ(ok, c.ok) << error;
    if (ok) {
      EXPECT_EQ(text, "text");
    } else {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
  }
  std::string text, error;
  EXPECT_FALSE(read_bounded_file("/dev/zero", 100, text, error));
  EXPECT_NE(error.find("is a character device"), std::string::npos) << error;
}

}  // namespace
}  // namespace rf
