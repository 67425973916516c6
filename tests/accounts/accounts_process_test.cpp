// ringfire-accounts as a process: every acknowledged write survives SIGKILL and a restart.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "accounts_fixture.h"

namespace rf::test {
namespace {

// The service as a child process; its port is read from the line it prints at start.
class AccountsProcess {
 public:
  explicit AccountsProcess(const std::string& db) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::vector<std::string> args = {RINGFIRE_ACCOUNTS_BIN, "--port", "0", "--db", db, "--hash-opslimit", "1",
                                       "--hash-memlimit", "8192", "--hero-keys", "200", "--max-data-entries", "256",
                                       "--max-patch-entries", "256"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::FILE* in = ::fdopen(out[0], "r");
    char line[256];
    while (in && std::fgets(line, sizeof line, in)) {
      unsigned port = 0;
      if (std::sscanf(line, "ringfire-accounts: listening on 127.0.0.1:%u", &port) == 1) {
        port_ = uint16_t(port);
        break;
      }
    }
    if (in) std::fclose(in);
  }
  ~AccountsProcess() { kill(); }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

HttpResult enrol(uint16_t port, const std::string& name) {
  return http(port, "POST", "/v1/register",
              nlohmann::json{{"username", name}, {"password", "password-" + name}, {"email", name + "@example.org"}}.dump());
}

std::string log_in(uint16_t port, const std::string& name) {
  const auto r = http(port, "POST", "/v1/login",
                      nlohmann::json{{"username", name}, {"password", "password-" + name}}.dump());
  const auto j = r.json();
  return j.is_object() && j.contains("token") ? j["token"].get<std::string>() : "";
}

TEST(AccountsProcess, AcknowledgedWritesSurviveSigkill) {
  const std::string db = temp_db("kill");
  std::string token;
  int acknowledged_gold = -1;
  {
    AccountsProcess p(db);
    ASSERT_NE(p.port(), 0);
    ASSERT_EQ(enrol(p.port(), "kim").status, 201);
    token = log_in(p.port(), "kim");
    ASSERT_FALSE(token.empty());
    // Writes from several clients at once, so that some share a commit; the kill comes right after
    // the last answer. Each write adds its own hero key, so every acknowledged one can be found.
    std::vector<std::thread> writers;
    std::vector<int> last(4, -1);
    for (int w = 0; w < 4; ++w)
      writers.emplace_back([&, w] {
        for (int i = 0; i < 50; ++i) {
          const std::string key = "hero" + std::to_string(w * 50 + i);
          if (http(p.port(), "PATCH", "/v1/me/data", nlohmann::json{{key, 1}}.dump(), token).status == 200) last[w] = i;
        }
      });
    for (auto& t : writers) t.join();
    const auto r = http(p.port(), "PATCH", "/v1/me/data", R"({"gold":4321})", token);
    ASSERT_EQ(r.status, 200);
    acknowledged_gold = 4321;
    ASSERT_EQ(enrol(p.port(), "lee").status, 201);
    p.kill();
    for (int w = 0; w < 4; ++w) ASSERT_EQ(last[w], 49);
  }
  AccountsProcess again(db);
  ASSERT_NE(again.port(), 0);
  const auto me = http(again.port(), "GET", "/v1/me", "", token).json();
  ASSERT_TRUE(me.is_object());
  EXPECT_EQ(me["data"]["gold"], acknowledged_gold) << "the session and the data are both back";
  for (int k = 0; k < 200; ++k) EXPECT_EQ(me["data"]["hero" + std::to_string(k)], 1) << k;
  EXPECT_FALSE(log_in(again.port(), "lee").empty()) << "the last registration is kept";
  EXPECT_EQ(enrol(again.port(), "lee").status, 409);
}

}  // namespace
}  // namespace rf::test
