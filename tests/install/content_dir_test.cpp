// Which content folder an executable takes: the command line, then the install beside it, then
// RINGFIRE_CONTENT, then the source tree; explicit choices are taken as given, the install and
// the source tree only when they exist.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/cli/content_dir.h"

namespace rf::test {
namespace {

namespace fs = std::filesystem;

// A prefix with bin/ringfire, and share/ringfire when `installed`; removed at the end.
class Prefix {
 public:
  explicit Prefix(bool installed) {
    std::string pattern = (fs::temp_directory_path() / "rf-prefix-XXXXXX").string();
    if (mkdtemp(pattern.data())) root_ = pattern;
    fs::create_directories(root_ / "bin");
    if (installed) fs::create_directories(root_ / "bin" / installed_content_relative());
  }
  ~Prefix() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Prefix(const Prefix&) = delete;
  Prefix& operator=(const Prefix&) = delete;

  std::string exe() const { return (root_ / "bin" / "ringfire").string(); }
  std::string share() const { return (root_ / "bin" / installed_content_relative()).lexically_normal().string(); }

 private:
  fs::path root_;
};

TEST(ContentDir, InstalledFolderIsShareRingfireBesideBin) {
  EXPECT_EQ(installed_content_relative(), "../share/ringfire");
}

TEST(ContentDir, TakesTheFirstPlaceThatApplies) {
  const Prefix installed(true), bare(false);
  struct Case {
    const char* what;
    ContentLookup lookup;
    std::string path, from;
  };
  const Case cases[] = {
      {"--content wins over all", {"/given", installed.exe(), "/variable", "/src/content"}, "/given", "--content"},
      {"the install wins over the variable", {"", installed.exe(), "/variable", "/src/content"}, installed.share(),
       "the install"},
      {"no install: the variable", {"", bare.exe(), "/variable", "/src/content"}, "/variable", "RINGFIRE_CONTENT"},
      {"no install, no variable: the build", {"", bare.exe(), "", "/src/content"}, "/src/content", "the build"},
      {"executable unknown: the variable", {"", "", "/variable", "/src/content"}, "/variable", "RINGFIRE_CONTENT"},
      {"a missing --content is still taken", {"/missing", installed.exe(), "", "/src/content"}, "/missing",
       "--content"},
  };
  for (const Case& c : cases) {
    const ContentDir d = choose_content_dir(c.lookup);
    EXPECT_EQ(d.path, c.path) << c.what;
    EXPECT_EQ(d.from, c.from) << c.what;
  }
}

TEST(ContentDir, NamesTheInstallItLookedFor) {
  const Prefix bare(false);
  const ContentDir d = choose_content_dir({"", bare.exe(), "", "/src/content"});
  ASSERT_EQ(d.tried.size(), 1u);
  EXPECT_EQ(d.tried[0], bare.share());
}

TEST(ContentDir, ThisProcessFindsTheSourceTreeWithoutAnInstall) {
  // The test runs from the build tree, which has no share/ringfire beside its bin/.
  unsetenv("RINGFIRE_CONTENT");
  EXPECT_EQ(find_content_dir("").path, RINGFIRE_SOURCE_CONTENT);
  setenv("RINGFIRE_CONTENT", "/from/the/variable", 1);
  EXPECT_EQ(find_content_dir("").path, "/from/the/variable");
  EXPECT_EQ(find_content_dir("/given").path, "/given");
  unsetenv("RINGFIRE_CONTENT");
}

}  // namespace
}  // namespace rf::test
