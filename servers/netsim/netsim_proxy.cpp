/*
 * Forwards UDP through a single loop: each turn waits in ppoll for a socket or the next due
 * datagram, puts what arrived from clients into the port's up line and what arrived from the relay
 * into its down line, then sends whatever has come due. Times handed to the delay lines are
 * microseconds since start_us_, so start() must succeed before run(). The ports and their lines
 * belong to the thread in run(); other threads see only the copy of the counts that publish_stats
 * leaves under the mutex.
 */
#include "netsim_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace rf::netsim {
namespace {

// Larger than the biggest UDP payload over IPv4 (65507 bytes), so a read never cuts a datagram
// short.
constexpr size_t kDatagramBuffer = 65536;
constexpr int kMaxWaitUs = 20000;  // the stop predicate is asked at least this often

uint64_t steady_us() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The AF_INET hint makes the cast to sockaddr_in valid. The first address found is taken, and
// copied before the list is freed.
bool resolve_ipv4(const std::string& host, uint16_t port, sockaddr_in& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  out = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  out.sin_port = htons(port);
  freeaddrinfo(found);
  return true;
}

// Nonblocking, because the read loops go on until the kernel has nothing more to give. The
// setsockopt results are ignored: a refused size just leaves the socket with the buffer it had.
int udp_socket(uint32_t buffer_bytes) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fd;
  const int size = static_cast<int>(buffer_bytes);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  return fd;
}

bool same_source(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Gives each direction of each port a random stream of its own, so traffic on one doesn't shift
// the draws of another. The index in the port list goes in, not the port number, so a run on
// kernel-chosen ports draws from the same seeds again. The + 1 makes the first port alter the seed
// too.
uint64_t port_seed(uint64_t seed, size_t index, int direction) {
  Rng r(seed ^ (0x51ED27ull * (index + 1)) ^ (direction ? 0xD0D0ull : 0x0B0Bull));
  return r.next();
}

void append_direction(std::string& s, const char* name, const DirectionStats& d, double seconds) {
  char buf[512];
  // The average since the start, not since the last report; the test avoids dividing by zero.
  const double rate = seconds > 0 ? d.delivered_bytes / seconds : 0;
  std::snprintf(buf, sizeof buf,
                "  %-4s in %llu (%llu B) out %llu (%llu B, %.0f B/s); lost %llu random, %llu burst, %llu outage; "
                "queue drops %llu; duplicated %llu; reordered %llu; peak held %llu\n",
                name, (unsigned long long)d.received, (unsigned long long)d.received_bytes,
                (unsigned long long)d.delivered, (unsigned long long)d.delivered_bytes, rate,
                (unsigned long long)d.lost_random, (unsigned long long)d.lost_burst, (unsigned long long)d.lost_outage,
                (unsigned long long)d.dropped_queue, (unsigned long long)d.duplicated, (unsigned long long)d.reordered,
                (unsigned long long)d.held_peak);
  s += buf;
}

}  // namespace

// Owns both sockets. -1 marks one not open, so a Port dropped halfway through start() closes just
// what it had opened.
struct NetsimProxy::Port {
  Port(const PortConditions& c, uint64_t seed, size_t index)
      : wanted(c.port), up(c.up, port_seed(seed, index, 0)), down(c.down, port_seed(seed, index, 1)) {}
  ~Port() {
    if (listen_fd >= 0) ::close(listen_fd);
    if (upstream_fd >= 0) ::close(upstream_fd);
  }
  uint16_t wanted;
  uint16_t bound = 0;
  int listen_fd = -1;
  int upstream_fd = -1;  // connected to the relay; the source the relay sees for this client
  bool has_client = false;
  sockaddr_in client{};
  DelayLine up, down;
  uint64_t rebinds = 0, send_errors = 0;
};

// One buffer serves every socket, and each read overwrites the last, so a datagram goes to its
// delay line before the next read.
NetsimProxy::NetsimProxy(NetsimSettings settings) : settings_(std::move(settings)), buffer_(kDatagramBuffer) {}

// Defined here, where Port is complete: unique_ptr can't destroy the type the header merely
// declares.
NetsimProxy::~NetsimProxy() = default;

bool NetsimProxy::start(std::string& error) {
  sockaddr_in relay{};
  if (!resolve_ipv4(settings_.relay_host, settings_.relay_port, relay)) {
    error = "cannot resolve the relay " + settings_.relay_host;
    return false;
  }
  sockaddr_in bind_addr{};
  if (!resolve_ipv4(settings_.bind, 0, bind_addr)) {
    error = "cannot resolve --bind " + settings_.bind;
    return false;
  }
  if (settings_.ports.empty()) {
    error = "no listening port";
    return false;
  }
  for (size_t i = 0; i < settings_.ports.size(); ++i) {
    auto p = std::make_unique<Port>(settings_.ports[i], settings_.seed, i);
    p->listen_fd = udp_socket(settings_.socket_buffer_bytes);
    sockaddr_in a = bind_addr;
    a.sin_port = htons(p->wanted);
    if (p->listen_fd < 0 || ::bind(p->listen_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      error = "cannot listen on " + settings_.bind + ":" + std::to_string(p->wanted) + ": " + std::strerror(errno);
      return false;
    }
    // Reads back the port the kernel chose when `wanted` is 0; otherwise the same number returns.
    socklen_t len = sizeof a;
    ::getsockname(p->listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
    p->bound = ntohs(a.sin_port);
    ports_.push_back(std::move(p));
  }
  // Must be set before open_upstream, which connects to it.
  relay_ = relay;
  if (!ports_.empty())
    for (auto& p : ports_)
      if (!open_upstream(*p, error)) return false;
  // Time zero for outages, reports and the duration, taken once all sockets are open. Publishing
  // right away gives stats() one entry per port even before run().
  start_us_ = steady_us();
  publish_stats();
  return true;
}

// Connecting fixes the peer: the socket then receives from the relay alone, plain send() works,
// and an ICMP refusal is reported on it. On a rebind the old socket is closed first, so late relay
// datagrams for the old client go with it.
bool NetsimProxy::open_upstream(Port& p, std::string& error) {
  if (p.upstream_fd >= 0) ::close(p.upstream_fd);
  p.upstream_fd = udp_socket(settings_.socket_buffer_bytes);
  if (p.upstream_fd < 0 || ::connect(p.upstream_fd, reinterpret_cast<const sockaddr*>(&relay_), sizeof relay_) != 0) {
    error = std::string("cannot open the socket toward the relay: ") + std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<uint16_t> NetsimProxy::ports() const {
  std::vector<uint16_t> out;
  for (const auto& p : ports_) out.push_back(p->bound);
  return out;
}

// The cap on reads keeps one busy client from holding up the other ports and the sending.
void NetsimProxy::read_client(Port& p, uint64_t now_us) {
  for (uint32_t i = 0; i < settings_.max_reads_per_turn; ++i) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(p.listen_fd, buffer_.data(), buffer_.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Only a negative result ends the loop; 0 is an empty datagram, which is valid and gets
    // forwarded.
    if (n < 0) return;
    if (!p.has_client || !same_source(from, p.client)) {
      // A new client on this port (a reconnect comes from a fresh socket): it gets a fresh
      // upstream socket, so that the relay sees a new source, and nothing of the old one's.
      if (p.has_client) {
        ++p.rebinds;
        p.up.clear();
        p.down.clear();
        std::string error;
        // On failure this datagram is dropped and `client` stays as it was, so the next one from
        // the new source tries again.
        if (!open_upstream(p, error)) {
          ++p.send_errors;
          continue;
        }
      }
      p.client = from;
      p.has_client = true;
    }
    p.up.offer(now_us, {buffer_.data(), static_cast<size_t>(n)});
  }
}

void NetsimProxy::read_relay(Port& p, uint64_t now_us) {
  for (uint32_t i = 0; i < settings_.max_reads_per_turn; ++i) {
    const ssize_t n = ::recv(p.upstream_fd, buffer_.data(), buffer_.size(), 0);
    if (n < 0) return;  // nothing more, or the relay's port refused (ICMP): nothing to forward
    // Before a client is known there is nobody to send to, so the datagram is read and dropped.
    if (p.has_client) p.down.offer(now_us, {buffer_.data(), static_cast<size_t>(n)});
  }
}

// Replies leave from listen_fd, so the client sees them come from the port it sends to. `client`
// is set by then, as the down line is filled only after a client has appeared. A failed send is
// counted and not retried.
void NetsimProxy::deliver(Port& p, uint64_t now_us) {
  std::vector<uint8_t> datagram;
  while (p.up.pop_due(now_us, datagram))
    if (::send(p.upstream_fd, datagram.data(), datagram.size(), 0) < 0) ++p.send_errors;
  while (p.down.pop_due(now_us, datagram))
    if (::sendto(p.listen_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&p.client),
                 sizeof p.client) < 0)
      ++p.send_errors;
}

uint64_t NetsimProxy::next_due_us() const {
  uint64_t next = UINT64_MAX;
  for (const auto& p : ports_) {
    if (auto d = p->up.next_due_us()) next = std::min(next, *d);
    if (auto d = p->down.next_due_us()) next = std::min(next, *d);
  }
  return next;
}

// fds holds two entries per port, listening socket at 2i and upstream at 2i + 1, and is rebuilt
// each turn because a rebind replaces the upstream descriptor.
void NetsimProxy::turn(uint64_t now_us, int timeout_us) {
  std::vector<pollfd> fds;
  fds.reserve(ports_.size() * 2);
  for (const auto& p : ports_) {
    fds.push_back({p->listen_fd, POLLIN, 0});
    fds.push_back({p->upstream_fd, POLLIN, 0});
  }
  // ppoll rather than poll, for delays finer than a millisecond. tv_nsec must stay below one
  // second, which the cap in run() ensures: 20000 us is 20,000,000 ns.
  const timespec wait{0, static_cast<long>(std::max(0, timeout_us)) * 1000};
  // The wait took time, so arrivals are stamped with a new clock reading.
  if (::ppoll(fds.data(), fds.size(), &wait, nullptr) > 0) now_us = steady_us() - start_us_;
  for (size_t i = 0; i < ports_.size(); ++i) {
    if (fds[2 * i].revents & POLLIN) read_client(*ports_[i], now_us);
    // POLLERR needs a read too: recv takes the pending error off the socket, and without that
    // ppoll would return at once turn after turn.
    if (fds[2 * i + 1].revents & (POLLIN | POLLERR)) read_relay(*ports_[i], now_us);
  }
  // Read again so that a datagram due at once can leave in the turn it came in.
  now_us = steady_us() - start_us_;
  for (auto& p : ports_) deliver(*p, now_us);
}

// The copy is built before locking, so a reader in stats() waits for no more than a move.
void NetsimProxy::publish_stats() {
  std::vector<PortStats> s;
  for (const auto& p : ports_) s.push_back({p->bound, p->up.stats(), p->down.stats(), p->rebinds, p->send_errors});
  std::lock_guard lock(stats_mutex_);
  published_ = std::move(s);
}

double NetsimProxy::elapsed_s() const { return (steady_us() - start_us_) / 1e6; }

std::vector<PortStats> NetsimProxy::stats() const {
  std::lock_guard lock(stats_mutex_);
  return published_;
}

// Datagrams still held when the loop ends are not sent.
void NetsimProxy::run(const std::function<bool()>& stop, const std::function<void(const std::string&)>& log) {
  uint64_t next_report = settings_.report_interval_ms * 1000ull;
  uint64_t next_publish = 0;
  for (;;) {
    const uint64_t now = steady_us() - start_us_;
    if ((stop && stop()) || (settings_.duration_ms > 0 && now >= settings_.duration_ms * 1000ull)) break;
    const uint64_t due = next_due_us();
    // Due at 5000 with now at 3500 waits 1500 us; something overdue waits 0; with nothing held,
    // next_due_us gives UINT64_MAX and the cap applies.
    const int wait = due <= now ? 0 : static_cast<int>(std::min<uint64_t>(due - now, kMaxWaitUs));
    turn(now, wait);
    // Every 100 ms at most, to spare most turns the copying and the lock.
    if (now >= next_publish) {
      publish_stats();
      next_publish = now + 100000;
    }
    if (settings_.verbose && log && settings_.report_interval_ms > 0 && now >= next_report) {
      publish_stats();
      log(report(stats(), now / 1e6));
      next_report = now + settings_.report_interval_ms * 1000ull;
    }
  }
  // Brings in the last turns, so counts read after run() are final.
  publish_stats();
}

std::string NetsimProxy::report(const std::vector<PortStats>& stats, double seconds) {
  std::string s;
  char buf[160];
  std::snprintf(buf, sizeof buf, "netsim: %.1f s\n", seconds);
  s += buf;
  for (const PortStats& p : stats) {
    std::snprintf(buf, sizeof buf, "port %u (rebinds %llu, send errors %llu)\n", p.port, (unsigned long long)p.rebinds,
                  (unsigned long long)p.send_errors);
    s += buf;
    append_direction(s, "up", p.up, seconds);
    append_direction(s, "down", p.down, seconds);
  }
  return s;
}

}  // namespace rf::netsim
