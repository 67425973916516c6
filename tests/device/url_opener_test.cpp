// Opening web addresses: which addresses may leave the program, and how the desktop opener hands
// one to its helper (one argument, no shell, a bounded number at a time).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "platform/device/url_opener.h"
#include "tests/prefs/temp_folder.h"

namespace rf::device {
namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHostInPrintableAsciiPass) {
  struct Case {
    std::string address;
    const char* refusal;  // a piece of the reason; empty: accepted
  } cases[] = {
      {"https://play.google.com/store/apps/details?id=com.ringfire.arena", ""},
      {"http://example.com", ""},
      {"HTTPS://Example.COM/Path#top", ""},
      {"https://example.com:8443/a?b=c&d=e", ""},
      {"https://192.0.2.7/", ""},
      {"https://[2001:db8::1]:443/x", ""},
      {"https://example.com/a;b$c'd`e", ""},
      {"", "empty"},
      {"file:///etc/passwd", "only http and https"},
      {"javascript:alert(1)", "only http and https"},
      {"ftp://example.com/", "only http and https"},
      {"intent://scan/#Intent;scheme=zxing;end", "only http and https"},
      {"example.com/page", "no scheme"},
      {"//example.com/page", "no scheme"},
      {"www.example.com/a:b", "no scheme"},
      {"https:example.com", "no host"},
      {"https:///path", "no host"},
      {"https://:443/", "no host"},
      {"https://user:pass@example.com/", "user name"},
      {"https://exa_mple.com/", "not a valid name"},
      {"https://-example.com/", "not a valid name"},
      {"https://[2001:db8::1/", "not a valid name"},
      {"https://example.com:0/", "port"},
      {"https://example.com:99999/", "port"},
      {"https://example.com:80a/", "port"},
      {"https://example.com/a b", "space"},
      {"https://example.com/\nSet-Cookie: x", "control character"},
      {"https://example.com/\r", "control character"},
      {std::string("https://example.com/\0x", 22), "control character"},
      {"https://example.com/\x7f", "control character"},
      {"https://例子.com/", "non-ASCII"},
      {"https://example.com/" + std::string(2048, 'a'), "longer than 2048"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.substr(0, 80));
    const std::string why = check_web_address(c.address);
    if (std::string(c.refusal).empty())
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
  }
  EXPECT_EQ(check_web_address("https://example.com/" + std::string(2028, 'a')), "");
  EXPECT_NE(check_web_address("https://example.com/abc", {.max_length = 10}), "");
}

TEST(RecordingOpener, KeepsWhatPassesTheCheckAndNothingElse) {
  RecordingUrlOpener opener;
  EXPECT_TRUE(opener.open("https://example.com/").opened);
  const OpenResult refused = opener.open("file:///etc/passwd");
  EXPECT_FALSE(refused.opened);
  EXPECT_NE(refused.error.find("only http and https"), std::string::npos);
  EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://example.com/"}));
}

// A helper that writes its arguments, one per line, then waits for a "go" file (bounded).
class DesktopOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    helper = folder.path() / "open-helper";
    std::ofstream(helper) << "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" << (folder.path() / "args").string()
                          << "\"\n"
                             "i=0\n"
                             "while [ ! -e \"" << (folder.path() / "go").string() << "\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n";
    chmod(helper.c_str(), 0755);
  }
  std::string args() {
    std::ifstream in(folder.path() / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Lets the helpers finish and waits (bounded) until the opener has seen them go.
  void release(DesktopUrlOpener& opener) {
    std::ofstream(folder.path() / "go") << "";
    for (int i = 0; i < 400 && opener.running() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  rf::test::TempFolder folder;
  std::filesystem::path helper;
};

TEST_F(DesktopOpener, TheAddressReachesTheHelperAsOneArgumentWithoutAShell) {
  DesktopUrlOpener opener({.program = helper.string()});
  const std::string address = "https://example.com/a;b$(touch${IFS}pwned)&c|d'e`f`";
  const OpenResult r = opener.open(address);
  ASSERT_TRUE(r.opened) << r.error;
  release(opener);
  EXPECT_EQ(opener.running(), 0u);
  EXPECT_EQ(args(), address + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(DesktopOpener, RequestsPastTheRunningLimitAreRefusedUntilTheHelpersFinish) {
  DesktopUrlOpener opener({.program = helper.string(), .max_running = 2});
  EXPECT_TRUE(opener.open("https://example.com/1").opened);
  EXPECT_TRUE(opener.open("https://example.com/2").opened);
  const OpenResult third = opener.open("https://example.com/3");
  EXPECT_FALSE(third.opened);
  EXPECT_NE(third.error.find("still being opened"), std::string::npos) << third.error;
  release(opener);
  ASSERT_EQ(opener.running(), 0u);
  EXPECT_TRUE(opener.open("https://example.com/4").opened);
  release(opener);
}

TEST_F(DesktopOpener, AMissingHelperOrARefusedAddressIsReportedAndStartsNothing) {
  DesktopUrlOpener missing({.program = (folder.path() / "no-such-helper").string()});
  const OpenResult r = missing.open("https://example.com/");
  EXPECT_FALSE(r.opened);
  EXPECT_NE(r.error.find("cannot start"), std::string::npos) << r.error;

  DesktopUrlOpener opener({.program = helper.string()});
  EXPECT_FALSE(opener.open("https://example.com/\n--help").opened);
  EXPECT_EQ(opener.running(), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "args"));
}

}  // namespace
}  // namespace rf::device
