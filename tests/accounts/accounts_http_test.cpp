// HTTP as clients and tools expect it, checked with the curl program against a real service on
// loopback, and with raw sockets where curl cannot say it: one row per rule.
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>

#include <regex>

#include "tests/support/raw_tcp.h"
#include "accounts_fixture.h"

extern char** environ;

namespace rf::test {
namespace {

using nlohmann::json;

// curl's standard output (-i: every response's header, then the body), bounded by --max-time.
std::string run_curl(std::vector<std::string> args) {
  args.insert(args.begin(), {"curl", "-sS", "-i", "--max-time", "20"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; spawned == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  return spawned == 0 ? text : "curl could not be started (scripts/setup installs it)";
}

// The last response's status line and header in curl's -i output (after any "100 Continue").
std::string last_header(const std::string& out) {
  size_t at = 0;
  for (size_t p = 0; (p = out.find("HTTP/1.", p)) != std::string::npos; ++p)
    if (p == 0 || out[p - 1] == '\n') at = p;
  return out.substr(at, out.find("\r\n\r\n", at) - at + 2);
}

int status_of(const std::string& header) { return header.size() > 12 ? std::atoi(header.c_str() + 9) : 0; }

std::string field(const std::string& header, const std::string& name) {
  HttpResult r;
  r.headers = "\n" + header;
  return r.header(name);
}

struct Row {
  const char* rule;
  std::vector<std::string> args;  // "{url}", "{metrics}" and "{token}" are filled in
  int status;
  std::vector<std::pair<std::string, std::string>> fields;  // header field, a text its value holds
  std::vector<std::string> output_holds;                    // anywhere in curl's output
};

class AccountsHttp : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Stores, AccountsHttp, store_kinds(), store_name);

TEST_P(AccountsHttp, AnswersAreWhatHttpClientsAndToolsExpect) {
  auto settings = test_settings(temp_db("http"));
  settings.api.registrations_per_address = {2, 600000};
  settings.metrics_on = true;
  ServerThread s(settings);
  ASSERT_EQ(s.enrol("hank", "password-h").status, 201);
  const std::string token = s.log_in("hank", "password-h");
  ASSERT_FALSE(token.empty());
  const std::string me_body = s.call("GET", "/v1/me", "", token).body;
  const std::string json_type = "Content-Type: application/json";
  const std::string login = json{{"username", "hank"}, {"password", "wrong-one"}}.dump();
  const std::vector<Row> rows = {
      {"405 names the methods of the path", {"-X", "DELETE", "{url}/v1/me"}, 405, {{"Allow", "GET, HEAD"}}, {}},
      {"405 on a POST path", {"{url}/v1/login"}, 405, {{"Allow", "POST"}}, {}},
      {"HEAD is GET's header", {"-I", "-H", "Authorization: Bearer {token}", "{url}/v1/me"}, 200,
       {{"Content-Length", std::to_string(me_body.size())}, {"Content-Type", "application/json"}}, {}},
      {"HEAD of a missing session", {"-I", "{url}/v1/me"}, 401, {{"WWW-Authenticate", "Bearer"}}, {}},
      {"401 without a token challenges", {"{url}/v1/me"}, 401, {{"WWW-Authenticate", "Bearer realm="}}, {}},
      {"401 with a dead token says why", {"-H", "Authorization: Bearer " + std::string(64, 'a'), "{url}/v1/me"}, 401,
       {{"WWW-Authenticate", "error=\"invalid_token\""}}, {}},
      {"401 of a failed login challenges too", {"-H", json_type, "-d", login, "{url}/v1/login"}, 401,
       {{"WWW-Authenticate", "Bearer"}}, {}},
      {"the scheme in any case", {"-H", "Authorization: bEARER   {token}", "{url}/v1/me"}, 200, {}, {}},
      {"Expect: 100-continue is answered before the body",
       {"--expect100-timeout", "60", "-H", "Expect: 100-continue", "-H", json_type, "-d", login, "{url}/v1/login"}, 401,
       {}, {"HTTP/1.1 100 Continue\r\n\r\n"}},
      {"an expectation not understood", {"-X", "POST", "-H", "Expect: something-else", "{url}/v1/login"}, 417, {}, {}},
      {"HTTP/1.0 keep-alive is honoured",
       {"--http1.0", "-H", "Connection: keep-alive", "-w", "\\n[connects=%{num_connects}]\\n", "-H",
        "Authorization: Bearer {token}", "{url}/v1/me", "{url}/v1/me"},
       200, {{"Connection", "keep-alive"}}, {"HTTP/1.0 200 OK", "[connects=1]", "[connects=0]"}},
      {"a form body is not JSON", {"-d", login, "{url}/v1/login"}, 415, {{"Accept", "application/json"}}, {}},
      {"a text body is not JSON", {"-H", "Content-Type: text/plain", "-d", login, "{url}/v1/login"}, 415, {}, {}},
      {"JSON with parameters is JSON", {"-H", "Content-Type: Application/JSON; charset=utf-8", "-d", login,
                                        "{url}/v1/login"}, 401, {}, {}},
      {"the metrics page takes HEAD", {"-I", "{metrics}/metrics"}, 200, {{"Content-Type", "text/plain"}}, {}},
      {"the metrics page's 405", {"-X", "POST", "{metrics}/metrics"}, 405, {{"Allow", "GET, HEAD"}}, {}},
      {"a route without a body needs no type", {"-X", "POST", "-H", "Authorization: Bearer {token}",
                                                 "{url}/v1/logout"}, 200, {}, {}},
  };
  const std::regex date(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT)");
  const std::string url = "http://127.0.0.1:" + std::to_string(s.port());
  const std::string metrics = "http://127.0.0.1:" + std::to_string(s.server().metrics_port());
  for (const Row& row : rows) {
    std::vector<std::string> args = row.args;
    for (std::string& a : args) {
      a = std::regex_replace(a, std::regex("\\{url\\}"), url);
      a = std::regex_replace(a, std::regex("\\{metrics\\}"), metrics);
      a = std::regex_replace(a, std::regex("\\{token\\}"), token);
    }
    const std::string out = run_curl(args);
    const std::string header = last_header(out);
    EXPECT_EQ(status_of(header), row.status) << row.rule << "\n" << out;
    for (const auto& [name, holds] : row.fields)
      EXPECT_NE(field(header, name).find(holds), std::string::npos) << row.rule << ": " << name << "\n" << out;
    for (const std::string& holds : row.output_holds)
      EXPECT_NE(out.find(holds), std::string::npos) << row.rule << ": " << holds << "\n" << out;
    EXPECT_TRUE(std::regex_match(field(header, "Date"), date)) << row.rule << ": every answer is dated\n" << out;
  }

  // 429 says how long the bucket really needs (600 s for one registration), less what has passed.
  const std::string reg = json{{"username", "ivy"}, {"password", "password-i"}}.dump();
  run_curl({"-H", json_type, "-d", reg, url + "/v1/register"});
  const std::string limited = last_header(run_curl({"-H", json_type, "-d", reg, url + "/v1/register"}));
  EXPECT_EQ(status_of(limited), 429) << limited;
  const int retry = std::atoi(field(limited, "Retry-After").c_str());
  EXPECT_TRUE(retry >= 590 && retry <= 600) << limited;
}

// Sends `request` whole and reads until the server closes, or until `enough` bytes came (bounded).
std::string exchange(uint16_t port, const std::string& request, size_t enough, bool& closed) {
  const int fd = connect_loopback(port);
  if (fd < 0) return "";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string out = read_until_closed(fd, closed, enough);
  ::close(fd);
  return out;
}

TEST_P(AccountsHttp, WhatCurlCannotSayOnARawConnection) {
  ServerThread s(test_settings(temp_db("http-raw")));
  // HEAD then GET on one connection: if HEAD's answer carried a body, the second answer would not
  // start right after the first header.
  bool closed = false;
  const std::string both = exchange(s.port(),
                                    "HEAD /v1/me HTTP/1.1\r\nHost: x\r\n\r\n"
                                    "GET /v1/me HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                    1 << 20, closed);
  const size_t first_end = both.find("\r\n\r\n");
  ASSERT_NE(first_end, std::string::npos) << both;
  EXPECT_EQ(both.substr(0, 12), "HTTP/1.1 401");
  EXPECT_EQ(both.substr(first_end + 4, 12), "HTTP/1.1 401") << "no body after HEAD's header:\n" << both;
  EXPECT_TRUE(closed);

  // HTTP/1.0 without keep-alive: answered as 1.0, then closed rather than held open.
  const std::string old = exchange(s.port(), "GET /v1/me HTTP/1.0\r\n\r\n", 1 << 20, closed);
  EXPECT_EQ(old.substr(0, 12), "HTTP/1.0 401") << old;
  EXPECT_EQ(old.find("keep-alive"), std::string::npos) << old;
  EXPECT_TRUE(closed) << "the connection ends with the answer";

  // A body the service would refuse by its length gets the final answer instead of 100 Continue.
  const std::string big = exchange(s.port(),
                                   "POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                   "Content-Length: 10000000\r\nExpect: 100-continue\r\n\r\n",
                                   1 << 20, closed);
  EXPECT_EQ(big.substr(0, 12), "HTTP/1.1 413") << big;
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace rf::test
