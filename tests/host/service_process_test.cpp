// The relay and the account service as a host runs them: readiness and shutdown told to a fake
// service manager (NOTIFY_SOCKET), standard error in the one log format, and no secret in the
// account service's log across a registration, logins, a lockout and a reset.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "child_process.h"

namespace rf::test {
namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("rf_host_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A unix datagram socket standing in for systemd's notification socket.
class FakeNotifySocket {
 public:
  explicit FakeNotifySocket(const fs::path& path) : path_(path.string()) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~FakeNotifySocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }
  std::string env() const { return "NOTIFY_SOCKET=" + path_; }
  // The next message, or "" when none comes within `limit`.
  std::string next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(limit.count())) <= 0) return "";
    char buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, size_t(n)) : "";
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

const std::regex kLogLine(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ringfire-(relay|accounts) (error|warn|info|debug): .*)");

void expect_one_format(const std::string& log, const std::string& startup_line) {
  std::istringstream lines(log);
  bool startup = false;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line, kLogLine)) << line;
    startup = startup || (line.find(" info: " + startup_line) != std::string::npos);
  }
  EXPECT_TRUE(startup) << "the start-up line, at info: " << log;
}

struct Server {
  const char* name;
  std::vector<std::string> args;
  const char* startup_line;
};

TEST(HostedServers, TellTheServiceManagerWhenReadyAndWhenStopping) {
  const fs::path dir = scratch("notify");
  const Server servers[] = {
      {"relay", {RINGFIRE_RELAY_BIN, "--bind", "127.0.0.1", "--port", "0", "--metrics-port", "0"}, "listening on 127.0.0.1:"},
      {"accounts", {RINGFIRE_ACCOUNTS_BIN, "--port", "0", "--db", (dir / "a.db").string()}, "listening on 127.0.0.1:"},
  };
  for (const Server& s : servers) {
    FakeNotifySocket notify(dir / (std::string(s.name) + ".notify"));
    ASSERT_TRUE(notify.bound());
    const std::string err = (dir / (std::string(s.name) + ".err")).string();
    ChildProcess child(s.args, {notify.env()}, (dir / (std::string(s.name) + ".out")).string(), err);
    ASSERT_TRUE(child.started()) << s.name;
    EXPECT_EQ(notify.next(), "READY=1") << s.name;
    EXPECT_EQ(child.stop(), 0) << s.name;
    EXPECT_EQ(notify.next(), "STOPPING=1") << s.name;
    expect_one_format(read_file(err), s.startup_line);
  }
  fs::remove_all(dir);
}

TEST(HostedServers, RunWithoutAServiceManager) {
  const fs::path dir = scratch("nonotify");
  ::unsetenv("NOTIFY_SOCKET");
  ChildProcess relay({RINGFIRE_RELAY_BIN, "--bind", "127.0.0.1", "--port", "0"}, {}, (dir / "out").string(),
                     (dir / "err").string());
  ASSERT_TRUE(wait_for([&] { return read_file((dir / "err").string()).find("listening on") != std::string::npos; }));
  EXPECT_EQ(relay.stop(), 0);
  fs::remove_all(dir);
}

// A small HTTP/1.0 exchange on loopback: status and body.
std::pair<int, std::string> http(uint16_t port, const std::string& method, const std::string& path,
                                 const std::string& body = "", const std::string& bearer = "") {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!bearer.empty()) request += "Authorization: Bearer " + bearer + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, size_t(n));
  }
  ::close(fd);
  const auto space = reply.find(' ');
  const auto head_end = reply.find("\r\n\r\n");
  if (space == std::string::npos || head_end == std::string::npos) return {0, ""};
  return {std::atoi(reply.c_str() + space + 1), reply.substr(head_end + 4)};
}

uint16_t announced_port(const std::string& out_path) {
  unsigned port = 0;
  wait_for([&] {
    return std::sscanf(read_file(out_path).c_str(), "ringfire-accounts: listening on 127.0.0.1:%u", &port) == 1;
  });
  return uint16_t(port);
}

TEST(HostedServers, TheAccountLogTellsWhatHappenedButNoSecret) {
  const fs::path dir = scratch("secrets");
  const std::string out = (dir / "out").string(), err = (dir / "err").string();
  ChildProcess accounts({RINGFIRE_ACCOUNTS_BIN, "--port", "0", "--db", (dir / "a.db").string(), "--hash-opslimit", "1",
                         "--hash-memlimit", "8192", "--log-level", "debug"},
                        {}, out, err);
  const uint16_t port = announced_port(out);
  ASSERT_NE(port, 0);
  const std::string password = "Correct-Horse-7731", wrong = "Wrong-Guess-5520";
  using nlohmann::json;
  ASSERT_EQ(http(port, "POST", "/v1/register",
                 json{{"username", "kim"}, {"password", password}, {"email", "kim@example.org"}}.dump())
                .first,
            201);
  const auto [status, body] = http(port, "POST", "/v1/login", json{{"username", "kim"}, {"password", password}}.dump());
  ASSERT_EQ(status, 200);
  const json login = json::parse(body);
  const std::string token = login.value("token", ""), refresh = login.value("refresh", "");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(http(port, "GET", "/v1/me", "", token).first, 200);
  // Wrong passwords until the failure limits hold the pair back.
  bool held_back = false;
  for (int i = 0; i < 40 && !held_back; ++i)
    held_back = http(port, "POST", "/v1/login", json{{"username", "kim"}, {"password", wrong}}.dump()).first == 429;
  EXPECT_TRUE(held_back);
  EXPECT_EQ(http(port, "POST", "/v1/password-reset", json{{"username", "kim"}}.dump()).first / 100, 2);
  EXPECT_EQ(accounts.stop(), 0);

  const std::string log = read_file(err);
  EXPECT_FALSE(refresh.empty());
  for (const std::string& secret : {password, wrong, token, refresh}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "a secret in the log: " << log;
  }
  EXPECT_NE(log.find("info: listening on 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("warn: a login from 127.0.0.1 was held back by the failure limits"), std::string::npos) << log;
  EXPECT_NE(log.find("warn: outbox: no --smtp server is set"), std::string::npos) << log;
  EXPECT_NE(log.find("info: stopping"), std::string::npos) << log;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace rf::test
