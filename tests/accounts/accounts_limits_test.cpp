// The HTTP side's limits, with raw sockets: body and header sizes whatever the transfer encoding,
// header count, slow requests and connections per address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/raw_tcp.h"
#include "accounts_fixture.h"

namespace rf::test {
namespace {

// One send may take only part of a large request, so the loop goes on from the first unsent byte.
// It gives up quietly on an error, because the server may refuse and close before it has read
// everything. MSG_NOSIGNAL turns a write to a closed connection into such an error instead of a
// SIGPIPE that would end the test process.
void send_text(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += size_t(n);
  }
}

// Everything the server sends until it closes or `timeout_ms` passes.
std::string read_until_close(int fd, int timeout_ms, bool* closed = nullptr) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  if (closed) *closed = false;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Polling in 20 ms slices brings the loop back to its deadline even when the server stays
    // silent.
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Zero is an orderly close and a negative result a reset; both count as the server having
    // closed. A timeout leaves `closed` false.
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    out.append(buf, size_t(n));
  }
  return out;
}

std::string status_line(const std::string& response) { return response.substr(0, response.find("\r\n")); }

class AccountsLimits : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Stores, AccountsLimits, store_kinds(), store_name);

TEST_P(AccountsLimits, OversizedBodiesAndHeadersAreRefusedWhateverTheEncoding) {
  ServerThread s(test_settings(temp_db("limits")));
  const std::string big(70 * 1024, 'a');
  struct Case {
    const char* what;
    std::string request;
    const char* status;
  };
  std::string chunked = "POST /v1/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 80; ++i) chunked += "400\r\n" + std::string(1024, 'a') + "\r\n";
  chunked += "0\r\n\r\n";
  std::string many_headers = "GET /v1/me HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 100; ++i) many_headers += "X-" + std::to_string(i) + ": 1\r\n";
  many_headers += "\r\n";
  const std::vector<Case> cases = {
      {"declared length", "POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(big.size()) +
                              "\r\n\r\n" + big, "HTTP/1.1 413"},
      {"chunked", chunked, "HTTP/1.1 413"},
      {"long header", "GET /v1/me HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'b') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"many headers", many_headers, "HTTP/1.1 431"},
      {"not http", "HELLO\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    const int fd = connect_loopback(s.port());
    ASSERT_GE(fd, 0);
    send_text(fd, c.request);
    bool closed = false;
    const std::string response = read_until_close(fd, 3000, &closed);
    ::close(fd);
    EXPECT_EQ(status_line(response).substr(0, 12), c.status) << c.what << ": " << status_line(response);
    EXPECT_NE(response.find("\"error\""), std::string::npos) << c.what;
    EXPECT_TRUE(closed) << c.what << ": the connection is closed after a refusal";
  }
  EXPECT_EQ(s.enrol("ivan", "password-i").status, 201) << "the service carries on";
}

TEST_P(AccountsLimits, SlowRequestsTimeOutAndOneAddressCannotHoldMany) {
  auto settings = test_settings(temp_db("slow"));
  settings.request_timeout_ms = 300;
  settings.max_connections_per_address = 4;
  ServerThread s(settings);
  // A request trickled in a byte at a time is cut off at its deadline.
  const int slow = connect_loopback(s.port());
  ASSERT_GE(slow, 0);
  const std::string start = "POST /v1/login HTTP/1.1\r\nHost: x\r\n";
  bool closed = false;
  const auto began = std::chrono::steady_clock::now();
  for (size_t i = 0; i < start.size() && !closed; ++i) {
    send_text(slow, start.substr(i, 1));
    read_until_close(slow, 50, &closed);
  }
  if (!closed) read_until_close(slow, 2000, &closed);
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
  ::close(slow);

  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(connect_loopback(s.port()));
  const int extra = connect_loopback(s.port());
  bool extra_closed = false;
  const std::string refusal = read_until_close(extra, 3000, &extra_closed);
  EXPECT_TRUE(extra_closed) << "a fifth connection from the same address is closed at once";
  EXPECT_EQ(status_line(refusal), "HTTP/1.1 503 Service Unavailable") << "and told why first";
  EXPECT_NE(refusal.find("Retry-After: 1\r\n"), std::string::npos) << refusal;
  ::close(extra);
  for (int fd : held) ::close(fd);
  // Once they are gone, the address may connect again.
  HttpResult r;
  for (int i = 0; i < 50 && r.status != 201; ++i) {
    r = s.enrol("judy", "password-j");
    if (r.status != 201) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(r.status, 201);
}

}  // namespace
}  // namespace rf::test
