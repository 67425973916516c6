#pragma once
// What the account tools share: the ringfire-accounts found next to them started as a child on
// loopback (the tests' launcher, tests/support/accounts_process.h), and one blocking kept-alive
// HTTP/1.1 connection, optionally from a chosen 127.x.y.z source address (loopback answers the
// whole of 127.0.0.0/8).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/accounts_process.h"

namespace rf::accounts_tools {

using Clock = std::chrono::steady_clock;

// 127.0.0.1 for 0, then 127.0.1.1, 127.0.1.2, ... : a distinct source address per index.
inline uint32_t loopback_source(uint32_t index) {
  if (index == 0) return (127u << 24) | 1u;
  return (127u << 24) | (((index / 250) + 1) << 8) | ((index % 250) + 1);
}

inline std::string dotted(uint32_t host_order) {
  in_addr a{htonl(host_order)};
  char buf[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

// A socket bound to `source` (host order; 0: the kernel's choice) and connecting to 127.0.0.1:port;
// -1 on failure. Non-blocking connects return at once (the connection completes later).
inline int open_socket(uint16_t port, uint32_t source, bool non_blocking) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | (non_blocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (source != 0) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && !(non_blocking && errno == EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One kept-alive HTTP/1.1 connection, blocking, with a deadline for each answer.
class Connection {
 public:
  explicit Connection(uint16_t port, uint32_t source = 0, int timeout_ms = 30000)
      : port_(port), source_(source), timeout_ms_(timeout_ms) {
    fd_ = open_socket(port, source, false);
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  bool ok() const { return fd_ >= 0; }
  // A fresh connection after the service closed this one.
  void reopen() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = open_socket(port_, source_, false);
  }

  // The status, or 0 when the connection failed or timed out; `answer` gets the body.
  int call(const std::string& method, const std::string& path, const std::string& body, const std::string& token,
           std::string* answer = nullptr) {
    if (fd_ < 0) return 0;
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.empty()) req += "Authorization: Bearer " + token + "\r\n";
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
    std::string in;
    size_t header_end;
    while ((header_end = in.find("\r\n\r\n")) == std::string::npos)
      if (!more(in, deadline)) return 0;
    const auto cl = in.find("Content-Length: ");
    const size_t length = cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16));
    while (in.size() < header_end + 4 + length)
      if (!more(in, deadline)) return 0;
    if (answer) *answer = in.substr(header_end + 4, length);
    if (in.find("Connection: close") != std::string::npos) reopen();
    return in.size() > 12 ? std::atoi(in.c_str() + 9) : 0;
  }

 private:
  bool more(std::string& in, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left)) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in.append(buf, size_t(n));
    return true;
  }
  uint16_t port_;
  uint32_t source_;
  int timeout_ms_;
  int fd_ = -1;
};

// The service as a child on loopback: the launcher the tests use too.
using Service = rf::test::AccountsProcess;

// Starts `bin` with `args` (the port is 0: any free one), pinned to `cpus` (empty: anywhere), and
// waits for its "listening" line.
inline bool start_service(const std::string& bin, std::vector<std::string> args, const std::vector<int>& cpus,
                          Service& s) {
  return s.start(bin, std::move(args), cpus);
}

inline double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

inline double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace rf::accounts_tools
