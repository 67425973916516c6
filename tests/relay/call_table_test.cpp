// The table of remote calls as a file: what a good one holds, and every way a bad one is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "call_table_file.h"

namespace rf::room {
namespace {

// One call in the file's own words, `fields` replacing or adding keys.
std::string call(const std::string& fields = "") {
  std::string base = R"("method": "Ping", "sender": "any_member", "args": "iv", "per_second": 4, "burst": 9)";
  return "{" + (fields.empty() ? base : fields) + "}";
}
std::string table(const std::string& calls) { return R"({"calls": [)" + calls + "]}"; }

TEST(CallTableFile, AGoodTableHoldsEveryFieldAsWritten) {
  std::string error;
  const std::optional<CallTable> t = parse_call_table(
      R"({"note": "two calls", "calls": [
           {"method": "Ping", "sender": "any_member", "args": "", "per_second": 1, "burst": 65535},
           {"method": "Pong", "sender": "view_owner", "args": "ifsbvx", "per_second": 65535, "burst": 1, "note": "n"},
           {"method": "Rule", "sender": "master", "args": "vv", "per_second": 7, "burst": 8}]})",
      error);
  ASSERT_TRUE(t) << error;
  const CallTable want({{"Ping", CallSender::AnyMember, "", 1, 65535},
                        {"Pong", CallSender::ViewOwner, "ifsbvx", 65535, 1},
                        {"Rule", CallSender::Master, "vv", 7, 8}});
  EXPECT_EQ(*t, want);
  size_t index = 9;
  ASSERT_NE(t->find("Rule", &index), nullptr);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(t->find("rule"), nullptr) << "names are matched exactly";
}

TEST(CallTableFile, ABadTableIsRefusedWithItsReason) {
  struct Case {
    std::string text;
    const char* reason;  // part of the error
  };
  const std::string deep = std::string(20, '[') + std::string(20, ']');
  std::string many;
  for (size_t i = 0; i <= kMaxDeclaredCalls; ++i)
    many += (i ? "," : "") + call(R"("method": "M)" + std::to_string(i) +
                                  R"(", "sender": "master", "args": "", "per_second": 1, "burst": 1)");
  const Case cases[] = {
      {"", "not JSON"},
      {"{\"calls\": [", "not JSON"},
      {"[]", "expected an object"},
      {"{}", "\"calls\" must be a list of at least one call"},
      {R"({"calls": []})", "at least one call"},
      {R"({"calls": {"Ping": {}}})", "at least one call"},
      {R"({"calls": [)" + call() + R"(], "rates": 1})", "unknown key \"rates\""},
      {R"({"calls": )" + deep + "}", "nested too deeply"},
      {table("7"), "calls[0]: is not an object"},
      {table(call() + "," + call()), "calls[1]: \"Ping\" is declared twice"},
      {table(call(R"("method": "Ping", "sender": "any_member", "args": "", "per_secnd": 4, "burst": 9)")),
       "calls[0] (\"Ping\"): unknown key \"per_secnd\""},
      {table(call(R"("sender": "any_member", "args": "", "per_second": 4, "burst": 9)")), "missing \"method\""},
      {table(call(R"("method": "Ping", "args": "", "per_second": 4, "burst": 9)")), "missing \"sender\""},
      {table(call(R"("method": "Ping", "sender": "master", "per_second": 4, "burst": 9)")), "missing \"args\""},
      {table(call(R"("method": "Ping", "sender": "master", "args": "", "burst": 9)")), "missing \"per_second\""},
      {table(call(R"("method": "Ping", "sender": "master", "args": "", "per_second": 4)")), "missing \"burst\""},
      {table(call(R"("method": "", "sender": "master", "args": "", "per_second": 4, "burst": 9)")), "\"method\" must be"},
      {table(call(R"("method": "Add Score", "sender": "master", "args": "", "per_second": 4, "burst": 9)")),
       "\"method\" must be"},
      {table(call(R"("method": "Add\nScore", "sender": "master", "args": "", "per_second": 4, "burst": 9)")),
       "\"method\" must be"},
      {table(call(R"("method": "Ünï", "sender": "master", "args": "", "per_second": 4, "burst": 9)")),
       "\"method\" must be"},
      {table(call(R"("method": ")" + std::string(65, 'M') +
                  R"(", "sender": "master", "args": "", "per_second": 4, "burst": 9)")),
       "\"method\" must be"},
      {table(call(R"("method": 7, "sender": "master", "args": "", "per_second": 4, "burst": 9)")), "\"method\" must be"},
      {table(call(R"("method": "Ping", "sender": "owner", "args": "", "per_second": 4, "burst": 9)")),
       "\"sender\" must be"},
      {table(call(R"("method": "Ping", "sender": "master", "args": "iq", "per_second": 4, "burst": 9)")),
       "\"args\" must be"},
      {table(call(R"("method": "Ping", "sender": "master", "args": "iiiiiiiiiiiiiiiii", "per_second": 4, "burst": 9)")),
       "\"args\" must be"},
      {table(call(R"("method": "Ping", "sender": "master", "args": ["i"], "per_second": 4, "burst": 9)")),
       "\"args\" must be"},
      {table(call(R"("method": "Ping", "sender": "master", "args": "", "per_second": 0, "burst": 9)")),
       "\"per_second\" must be a whole number"},
      {table(call(R"("method": "Ping", "sender": "master", "args": "", "per_second": -4, "burst": 9)")),
       "\"per_second\" must be"},
      {table(call(R"("method": "Ping", "sender": "master", "args": "", "per_second": 65536, "burst": 9)")),
       "\"per_second\" must be"},
      {table(call(R"("method": "Ping", "sender": "master", "args": "", "per_second": 4.5, "burst": 9)")),
       "\"per_second\" must be"},
      {table(call(R"("method": "Ping", "sender": "master", "args": "", "per_second": "4", "burst": 9)")),
       "\"per_second\" must be"},
      {table(call(R"("method": "Ping", "sender": "master", "args": "", "per_second": true, "burst": 9)")),
       "\"per_second\" must be"},
      {table(call(R"("method": "Ping", "sender": "master", "args": "", "per_second": 4, "burst": 0)")),
       "\"burst\" must be a whole number"},
      {table(call(R"("method": "Ping", "sender": "master", "args": "", "per_second": 4, "burst": 9, "note": 3)")),
       "\"note\" must be text"},
      {table(many), "more than 256 calls"},
      {table(call()) + std::string(kMaxCallTableBytes, ' '), "larger than"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_call_table(c.text, error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << "wanted \"" << c.reason << "\", got: " << error;
  }
}

class CallTableFiles : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_ = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "rf_call_table_XXXXXX").string();
    return std::filesystem::path(::mkdtemp(dir.data()) ? dir : std::string());
  }();
};

TEST_F(CallTableFiles, AFileIsReadOnlyWhenItIsARegularFileHoldingAGoodTable) {
  write("good.json", table(call()));
  write("bad.json", table(call(R"("method": "Ping")")));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::string error;
  const SharedCallTable good = load_call_table(path("good.json"), error);
  ASSERT_TRUE(good) << error;
  EXPECT_EQ(*good, CallTable({{"Ping", CallSender::AnyMember, "iv", 4, 9}}));
  const std::pair<std::string, const char*> refused[] = {
      {path("missing.json"), "no such file"},
      {folder_.string(), "not a regular file"},
      {path("fifo"), "not a regular file"},  // never opened, so never waited on
      {path("bad.json"), "missing \"sender\""},
  };
  for (const auto& [file, reason] : refused) {
    error.clear();
    EXPECT_EQ(load_call_table(file, error), nullptr) << file;
    EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << "the error names the file: " << error;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace rf::room
