// The ringfire-relay executable itself: its command line, its metrics page, a clean stop on SIGTERM,
// and what clients see when it is killed outright.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "loopback_support.h"

#include "tests/support/free_port.h"

namespace rf::testing {
namespace {

using namespace rf::room;

// Starts the relay binary as a separate process and judges it from outside: by its printed text,
// its HTTP answers, its exit status and the events that client sessions receive. Tests that need a
// running relay pick free ports, hand them to a RelayProcess and then call Pair::join, which puts
// two clients in one room. That join is also the wait for start-up, so signals and metrics
// requests must come after it. The command-line test runs short-lived commands through the shell
// instead and searches their output.
uint16_t free_port(int type) { return rf::test::free_loopback_port(type); }

// The relay as a child process; killed if still running when this goes.
class RelayProcess {
 public:
  // Returns in the parent right after the fork, without waiting until the relay listens. The
  // arguments are taken by value because the program path is put in front as argv[0].
  explicit RelayProcess(std::vector<std::string> args) {
    args.insert(args.begin(), RINGFIRE_RELAY_BIN);
    pid_ = ::fork();
    // The child never leaves this block: execv replaces it, or _exit(127) ends it without running
    // the test program's exit handlers. The death signal makes the kernel kill the relay if the
    // test dies first, so no stray process keeps the port.
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // These pointers borrow the strings in args, which must not change from here on; execv needs
      // the closing null.
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // Silences the relay's stderr only; its stdout still goes to the test's output.
      if (std::FILE* quiet = std::fopen("/dev/null", "w")) ::dup2(fileno(quiet), 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  // Once wait_exit has collected the child, the kernel may give its number to another process, so
  // exited_ keeps the kill from hitting a stranger. The waitpid after the kill leaves no zombie
  // behind.
  ~RelayProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void signal(int sig) { ::kill(pid_, sig); }
  // Exit status, or -1 if it did not end within the timeout.
  int wait_exit(std::chrono::milliseconds timeout) {
    // A steady clock keeps the timeout right even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // WNOHANG makes waitpid return 0 while the child still runs, so the loop polls about every
      // 10 ms.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // Death by a signal is reported as shells do it: SIGTERM, number 15, gives 143 and so
        // cannot pass for a clean exit with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    // exited_ is still false here, so the destructor kills and collects the child.
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// The command goes through the shell, so callers can use quotes and redirections. Only stdout is
// captured unless they add 2>&1. The exit status is dropped, and a command that cannot be started
// gives an empty string.
std::string run_and_capture(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// Sends the request exactly as given, so callers can pass malformed ones, and reads until the
// server closes the connection. A refused connection gives an empty string. The host is in host
// byte order.
std::string http_get(uint16_t port, const std::string& request, uint32_t host = INADDR_LOOPBACK) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(host);
  std::string out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// Two clients in one room of a relay on `port`.
struct Pair {
  Client a{"a"}, b{"b"};
  // The steps are chained because each needs the one before: both clients in the lobby, then the
  // room made, then the second client joining it. The first failure ends the chain with false.
  bool join(uint16_t port) {
    const Endpoint relay{"127.0.0.1", port};
    // The child may still be binding; ENet repeats the connection request until it answers.
    return a.session.connect(relay, "v1") && b.session.connect(relay, "v1") &&
           pump_until({&a, &b}, [&] { return a.session.in_lobby() && b.session.in_lobby(); }) &&
           a.session.create_room("p") && pump_until({&a}, [&] { return a.session.in_room(); }) &&
           b.session.join_room("p") && pump_until({&a, &b}, [&] { return a.session.players().size() == 2; });
  }
};

TEST(RelayProcess, HelpListsEveryLimitWithItsDefault) {
  const std::string help = run_and_capture(std::string(RINGFIRE_RELAY_BIN) + " --help");
  const std::pair<const char*, const char*> expected[] = {
      {"--bind", "127.0.0.1"},         {"--port", "7770"},
      {"--metrics-port", "0"},         {"--max-peers-per-address", "16"},
      {"--max-message-bytes", "4096"}, {"--max-messages-per-second", "500"},
      {"--enet-max-packet-bytes", "65536"}, {"--enet-max-waiting-bytes", "262144"},
      {"--half-open-timeout-ms", "2000"},   {"--peer-timeout-ms", "5000"},
      {"--max-pending-transfers", "64"},    {"--transfer-timeout-ms", "3000"},
      {"--max-objects-per-room", "2048"},   {"--max-cache-bytes-per-room", "1048576"},
      {"--max-cache-bytes-total", "134217728"}, {"--joins-per-second", "2"},
      {"--join-burst", "8"},                {"--joins-per-second-per-address", "10"},
      {"--join-burst-per-address", "40"},   {"--max-peer-queue-bytes", "2097152"},
      {"--max-queued-bytes-total", "134217728"}, {"--stall-timeout-ms", "3000"},
      {"--max-half-open-per-address", "4"}, {"--token-window-s", "10"},
      {"--connects-per-second-per-address", "5"}, {"--connect-burst-per-address", "10"},
      {"--max-tracked-addresses", "65536"}, {"--metrics-bind", "127.0.0.1"},
      {"--metrics-idle-timeout-ms", "500"}, {"--ping-interval-ms", "2000"},
      {"--max-metrics-connections", "64"},  {"--metrics-backlog", "1024"},
      {"--network-prefix-bits", "24"},      {"--max-peers-per-network", "64"},
      {"--max-half-open-per-network", "16"}, {"--entry-timeout-ms", "5000"},
      {"--flush-interval-ms", "40"},        {"--flush-target-cpu-pct", "85"},
      {"--node-ttl-ms", "3000"},            {"--ticket-ttl-ms", "10000"},
      {"--messages-per-second-per-address", "800"}, {"--message-burst-per-address", "1600"},
      {"--room-deliveries-per-second", "16000"},    {"--room-delivery-burst", "32000"},
      {"--ws-max-connections", "1024"},     {"--ws-handshake-timeout-ms", "3000"},
      {"--ws-idle-timeout-ms", "10000"},    {"--ws-max-message-bytes", "65536"},
      {"--ws-socket-buffer-bytes", "262144"}, {"--ws-backlog", "1024"}};
  for (const auto& [name, value] : expected) {
    // "  --port UINT:UINT in [0 - 65535]=7770  UDP port ..."
    const size_t at = help.find(std::string("\n  ") + name + " ");
    ASSERT_NE(at, std::string::npos) << name << "\n" << help;
    const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
    const std::string shown = "=" + std::string(value);
    const size_t v = line.find(shown);
    EXPECT_TRUE(v != std::string::npos && (v + shown.size() == line.size() || line[v + shown.size()] == ' '))
        << name << " = " << value << ": " << line;
  }
  const std::string bad = run_and_capture(std::string(RINGFIRE_RELAY_BIN) + " --port 70000 2>&1");
  EXPECT_NE(bad.find("--port"), std::string::npos) << bad;
  for (const char* flag : {"--allow-tokenless-connects", "--token-secret-file", "--no-evict-when-full", "--call-table"})
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  // The token secret comes from a file, never from the command line.
  const std::string bad_secret = run_and_capture(std::string(RINGFIRE_RELAY_BIN) + " --token-secret-file /dev/null 2>&1");
  EXPECT_NE(bad_secret.find("expected 32 hex digits"), std::string::npos) << bad_secret;
  EXPECT_NE(run_and_capture(std::string(RINGFIRE_RELAY_BIN) + " --max-peer-queue-bytes 1048576 2>&1")
                .find("must exceed --max-cache-bytes-per-room"),
            std::string::npos);
  // Settings that only make sense together.
  const std::pair<const char*, const char*> refused[] = {
      {" --ping-interval-ms 3000", "at least twice --ping-interval-ms"},
      {" --redis 127.0.0.1:6379", "needs --region-secret-file"},
      {" --region 'EU west'", "--region"},
      {" --region-secret-file /dev/null", "expected 32 hex digits"},
      {" --ws-port 0 --ws-max-message-bytes 1000", "must not exceed --ws-max-message-bytes"},
      {" --ws-port 0 --ws-bind ''", "--ws-bind"},
  };
  for (const auto& [args, words] : refused) {
    const std::string out = run_and_capture(std::string(RINGFIRE_RELAY_BIN) + args + " 2>&1");
    EXPECT_NE(out.find(words), std::string::npos) << args << ": " << out;
  }
}

TEST(RelayProcess, MetricsPageCountsPeersRoomsAndTraffic) {
  // The game port is probed as UDP, which ENet uses, and the metrics port as TCP for HTTP.
  const uint16_t port = free_port(SOCK_DGRAM), metrics = free_port(SOCK_STREAM);
  RelayProcess relay({"--port", std::to_string(port), "--metrics-port", std::to_string(metrics)});
  Pair pair;
  ASSERT_TRUE(pair.join(port));
  const std::string page = http_get(metrics, "GET /metrics HTTP/1.0\r\n\r\n");
  EXPECT_NE(page.find("HTTP/1.0 200 OK"), std::string::npos) << page;
  // The newlines on both sides pin the whole line, so a count of 20 would not pass for 2.
  EXPECT_NE(page.find("\nringfire_relay_peers 2\n"), std::string::npos) << page;
  EXPECT_NE(page.find("\nringfire_relay_rooms 1\n"), std::string::npos) << page;
  EXPECT_NE(page.find("ringfire_relay_dropped_total{reason=\"malformed\"} 0"), std::string::npos) << page;
  EXPECT_NE(page.find("ringfire_relay_messages_in_total"), std::string::npos);
  EXPECT_NE(http_get(metrics, "POST /metrics HTTP/1.0\r\n\r\n").find("405"), std::string::npos);
  EXPECT_NE(http_get(metrics, "GET /nope HTTP/1.0\r\n\r\n").find("404"), std::string::npos);
  // 9000 bytes without a line break never complete a request, so the size alone has to bring the
  // refusal.
  EXPECT_NE(http_get(metrics, std::string(9000, 'x')).find("431"), std::string::npos);
}

TEST(RelayProcess, TheMetricsPageListensOnItsOwnBindNotTheGamesAddress) {
  const uint16_t port = free_port(SOCK_DGRAM), metrics = free_port(SOCK_STREAM);
  RelayProcess relay({"--port", std::to_string(port), "--metrics-port", std::to_string(metrics), "--metrics-bind",
                      "127.0.0.2"});
  Pair pair;
  ASSERT_TRUE(pair.join(port));  // the relay is up
  constexpr uint32_t kSecondLoopback = 0x7F000002;
  EXPECT_NE(http_get(metrics, "GET /metrics HTTP/1.0\r\n\r\n", kSecondLoopback).find("200 OK"), std::string::npos);
  // The request before this one was answered, so the empty result means a refused address and not
  // a listener that is still starting.
  EXPECT_EQ(http_get(metrics, "GET /metrics HTTP/1.0\r\n\r\n"), "") << "nothing listens on the game's address";
}

TEST(RelayProcess, SigtermClosesEveryConnectionWithACauseAndExitsCleanly) {
  const uint16_t port = free_port(SOCK_DGRAM);
  RelayProcess relay({"--port", std::to_string(port)});
  Pair pair;
  ASSERT_TRUE(pair.join(port));
  relay.signal(SIGTERM);
  ASSERT_TRUE(pump_until({&pair.a, &pair.b}, [&] {
    return pair.a.count<event::Disconnected>() == 1 && pair.b.count<event::Disconnected>() == 1;
  }));
  EXPECT_EQ(pair.a.all<event::Disconnected>()[0].cause, DisconnectCause::DisconnectByServerLogic);
  EXPECT_EQ(pair.a.all<event::Disconnected>()[0].reason, "relay shutting down");
  // Exit status 0 shows that the relay handled the signal and ended by itself; dying from SIGTERM
  // would give 143.
  EXPECT_EQ(relay.wait_exit(10s), 0);
}

TEST(RelayProcess, AWebSocketClientIsOnTheMetricsPageAndIsToldOfTheStop) {
  const uint16_t port = free_port(SOCK_DGRAM), ws = free_port(SOCK_STREAM), metrics = free_port(SOCK_STREAM);
  RelayProcess relay({"--port", std::to_string(port), "--ws-port", std::to_string(ws), "--metrics-port",
                      std::to_string(metrics)});
  Pair pair;
  ASSERT_TRUE(pair.join(port));  // the relay is up
  RawWsClient web;
  ASSERT_TRUE(web.connect({"127.0.0.1", ws}));
  web.send_message(Hello{kProtocolVersion, "v1", "web"});
  web.send_message(JoinLobby{});
  ASSERT_TRUE(pump_until({}, [&] {
    web.wait_disconnect(5ms);
    return !frames_of<JoinedLobby>(web).empty();
  }));
  const std::string page = http_get(metrics, "GET /metrics HTTP/1.0\r\n\r\n");
  EXPECT_NE(page.find("\nringfire_relay_peers 3\n"), std::string::npos) << page;
  EXPECT_NE(page.find("\nringfire_relay_ws_connections 1\n"), std::string::npos) << page;
  EXPECT_NE(page.find("ringfire_relay_ws_connects_total{state=\"accepted\"} 1"), std::string::npos) << page;
  EXPECT_NE(page.find("ringfire_relay_ws_closed_total{reason=\"text\"} 0"), std::string::npos) << page;
  relay.signal(SIGTERM);
  EXPECT_EQ(web.wait_disconnect(10s), int64_t(DisconnectCause::DisconnectByServerLogic));
  const auto kicks = frames_of<Kick>(web);
  ASSERT_EQ(kicks.size(), 1u);
  EXPECT_EQ(kicks[0].reason, "relay shutting down");
  EXPECT_EQ(relay.wait_exit(10s), 0);
}

TEST(RelayProcess, AKilledRelayMakesEveryClientReportTheLossWithinSeconds) {
  const uint16_t port = free_port(SOCK_DGRAM);
  RelayProcess relay({"--port", std::to_string(port)});
  Pair pair;
  ASSERT_TRUE(pair.join(port));
  // SIGKILL cannot be caught, so the relay sends no farewell and the clients have to notice its
  // silence themselves.
  relay.signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(pump_until({&pair.a, &pair.b}, [&] {
    return pair.a.count<event::Disconnected>() == 1 && pair.b.count<event::Disconnected>() == 1;
  }, 30s));
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  // The pump above waits up to 30 s, so a report that comes after, say, 15 s still fails here,
  // with its measured time shown.
  EXPECT_LT(seconds, 12.0);
  for (Client* c : {&pair.a, &pair.b}) {
    EXPECT_EQ(c->all<event::Disconnected>()[0].cause, DisconnectCause::ClientTimeout);
    EXPECT_FALSE(c->session.in_room());
    EXPECT_EQ(c->session.state_name(), "Disconnected");
  }
  // Puts the measured time in the GoogleTest report, where a slow drift below the limit can be
  // seen.
  RecordProperty("report_seconds", std::to_string(seconds));
}

// A fresh folder for files a relay is pointed at, removed at the end.
struct TempFolder {
  TempFolder() {
    std::string pattern = "/tmp/rf_relay_process_XXXXXX";
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name, const std::string& text) const {
    const std::string at = path + "/" + name;
    std::ofstream(at) << text;
    return at;
  }
  std::string path;
};

TEST(RelayProcess, WithoutAGoodTableOfRemoteCallsTheRelayRefusesToStart) {
  TempFolder dir;
  const std::string empty_table = dir.file("empty.json", R"({"calls": []})");
  const std::string typo = dir.file("typo.json", R"({"calls": [{"method": "Ping", "sender": "master", "args": "",
                                                               "per_second": 1, "burst": 1, "brust": 2}]})");
  struct Case {
    std::string command;
    std::string words;
  };
  const std::string relay = std::string(RINGFIRE_RELAY_BIN) + " --port 0";
  const Case cases[] = {
      {relay + " --call-table " + dir.path + "/missing.json", dir.path + "/missing.json: no such file"},
      {relay + " --call-table " + dir.path, "not a regular file"},
      {relay + " --call-table " + empty_table, "at least one call"},
      {relay + " --call-table " + typo, "unknown key \"brust\""},
      // Without --call-table: the game's content folder, which holds none here.
      {"env RINGFIRE_CONTENT=" + dir.path + " " + relay, dir.path + "/net/calls.json: no such file"},
  };
  for (const Case& c : cases) {
    // Bounded: a relay that started by mistake would otherwise serve until stopped.
    const std::string out = run_and_capture("timeout 10 " + c.command + " 2>&1; echo \"exit $?\"");
    EXPECT_NE(out.find("ringfire-relay: --call-table: "), std::string::npos) << c.command << ": " << out;
    EXPECT_NE(out.find(c.words), std::string::npos) << c.command << ": " << out;
    EXPECT_NE(out.find("exit 2\n"), std::string::npos) << c.command << ": " << out;
  }
}

// The relay enforces the table it was given, not one built into it: a call only its table declares
// is relayed, and one of the game's that it does not declare is dropped.
TEST(RelayProcess, TheRelayEnforcesTheTableItLoaded) {
  TempFolder dir;
  const std::string table = dir.file("calls.json", R"({"calls": [
      {"method": "Ping", "sender": "any_member", "args": "i", "per_second": 50, "burst": 50}]})");
  const uint16_t port = free_port(SOCK_DGRAM);
  RelayProcess relay({"--port", std::to_string(port), "--call-table", table});
  // The clients declare the game's calls and "Ping", so they send both kinds.
  std::vector<CallRule> rules = test::game_call_table()->rules();
  rules.push_back({"Ping", CallSender::AnyMember, "i", 50, 50});
  SessionSettings settings;
  settings.calls = std::make_shared<const CallTable>(rules);
  Client a("a", settings), b("b", settings);
  const Endpoint at{"127.0.0.1", port};
  ASSERT_TRUE(a.session.connect(at, "v1") && b.session.connect(at, "v1"));
  ASSERT_TRUE(pump_until({&a, &b}, [&] { return a.session.in_lobby() && b.session.in_lobby(); }));
  ASSERT_TRUE(a.session.create_room("p"));
  ASSERT_TRUE(pump_until({&a}, [&] { return a.session.in_room(); }));
  ASSERT_TRUE(b.session.join_room("p"));
  ASSERT_TRUE(pump_until({&a, &b}, [&] { return a.session.players().size() == 2; }));
  const ViewId avatar = a.session.instantiate({"Player", {}, {}, 0, {}, false, false});
  EXPECT_TRUE(a.session.call(avatar, "AddScore", CallTarget::Others, {}).sent);
  EXPECT_TRUE(a.session.call(avatar, "Ping", CallTarget::Others, {int32_t(7)}).sent);
  // Calls arrive in order: once "Ping" is there, an "AddScore" that got through would be too.
  ASSERT_TRUE(pump_until({&a, &b}, [&] { return b.count<event::RemoteCallReceived>() > 0; }));
  const auto calls = b.all<event::RemoteCallReceived>();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "Ping");
  EXPECT_EQ(calls[0].args, std::vector<Value>{int32_t(7)});
}

}  // namespace
}  // namespace rf::testing
