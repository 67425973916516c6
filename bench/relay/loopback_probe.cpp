/*
 * Prices loopback UDP traffic in CPU time rather than elapsed time, so time spent asleep on either
 * side is not counted. The calling thread sends while a second thread drains the socket, and each
 * reads its own CPU clock around its loop. The two results meet after the join, where they become
 * microseconds per datagram.
 */
#include "loopback_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace rf::bench {
namespace {

constexpr int kDatagrams = 40000;
constexpr int kBytes = 100;
constexpr int kBurst = 32;  // then a pause, so that the reader sleeps and is woken as a client would be

double thread_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<LoopbackProbe> probe_loopback(const cpu_set_t* sender, const cpu_set_t* reader) {
  Fd in, out;
  in.fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  out.fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (in.fd < 0 || out.fd < 0) return std::nullopt;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof to;
  const int buffer = 8 << 20;
  setsockopt(in.fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  const timeval patience{1, 0};  // the reader never waits for good on a lost datagram
  setsockopt(in.fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  // Port 0 lets the kernel pick one; getsockname writes it back into the address the sender uses
  // below.
  if (::bind(in.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
      ::getsockname(in.fd, reinterpret_cast<sockaddr*>(&to), &length) != 0)
    return std::nullopt;

  std::atomic<int> read{0};
  double reader_cpu = 0;
  std::thread drain([&] {
    if (reader) sched_setaffinity(0, sizeof *reader, reader);
    char data[2048];
    // When datagrams are lost the count stays short and the loop ends through the receive timeout
    // instead.
    const double start = thread_cpu_s();
    while (read.load() < kDatagrams && ::recv(in.fd, data, sizeof data, 0) > 0) read.fetch_add(1);
    reader_cpu = thread_cpu_s() - start;
  });
  // Pinning changes the calling thread itself, so its mask is saved here and put back after the
  // last send.
  cpu_set_t before;
  sched_getaffinity(0, sizeof before, &before);
  if (sender) sched_setaffinity(0, sizeof *sender, sender);
  const char payload[kBytes] = {};
  const timespec pause{0, 20000};
  const double start = thread_cpu_s();
  for (int i = 0; i < kDatagrams; ++i) {
    ::sendto(out.fd, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (i % kBurst == kBurst - 1) nanosleep(&pause, nullptr);
  }
  const double sender_cpu = thread_cpu_s() - start;
  sched_setaffinity(0, sizeof before, &before);
  drain.join();
  if (read.load() == 0) return std::nullopt;
  // Each side is divided by its own count, since datagrams can be dropped: 0.08 s spent sending
  // 40000 gives 2 µs each.
  return LoopbackProbe{sender_cpu * 1e6 / kDatagrams, reader_cpu * 1e6 / read.load()};
}

}  // namespace rf::bench
