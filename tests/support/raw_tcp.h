#pragma once
// Raw TCP connections for tests that speak to a server below its client library: half-sent
// headers, held connections, answers read to the close.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace rf::test {

// A connection to 127.0.0.1:`port`, from `source` (any of 127.0.0.0/8) when given; -1 on failure.
inline int connect_loopback(uint16_t port, const char* source = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = !source || (inet_pton(AF_INET, source, &from.sin_addr) == 1 &&
                                 ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0);
  if (!bound || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the server sends until it closes (`closed` set) or `enough` bytes came; at most 5 s.
inline std::string read_until_closed(int fd, bool& closed, size_t enough = SIZE_MAX) {
  std::string out;
  closed = false;
  for (int i = 0; i < 250 && !closed && out.size() < enough; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) closed = true;
    else out.append(buf, size_t(n));
  }
  return out;
}

}  // namespace rf::test
