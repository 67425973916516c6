#include "smtp_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <algorithm>

namespace rf::accounts {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxReplyLine = 2048;   // RFC 5321 allows 512; a little room for odd servers
constexpr int kMaxReplyLines = 128;

bool digit(char c) { return c >= '0' && c <= '9'; }

struct Failure {
  SmtpOutcome outcome;
  std::string detail;
};

// One TCP connection with a deadline on each step; throws Failure.
class Connection {
 public:
  explicit Connection(const SmtpServer& server) : timeout_ms_(int(server.timeout_ms)), cancel_(server.cancel) {
    open(server.host, server.port);
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void send_all(std::string_view data, const char* step) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms_);
    while (!data.empty()) {
      wait_for(POLLOUT, end, step);
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) fail(step, std::strerror(errno));
      data.remove_prefix(size_t(n));
    }
  }

  // One whole reply (its continuation lines included): its code, and whether it names `word`
  // as an extension on a line of its own (EHLO).
  int reply(const char* step, const char* word = nullptr, bool* has_word = nullptr) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms_);
    for (int lines = 0; lines < kMaxReplyLines; ++lines) {
      const std::string line = read_line(end, step);
      if (line.size() < 3 || !digit(line[0]) || !digit(line[1]) || !digit(line[2]) ||
          (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
        fail(step, "a reply that is not SMTP");
      if (word && has_word && line.size() > 4 && line.compare(4, std::strlen(word), word) == 0) *has_word = true;
      if (line.size() == 3 || line[3] == ' ') return std::stoi(line.substr(0, 3));
    }
    fail(step, "a reply of too many lines");
    return 0;
  }

  [[noreturn]] static void fail(const char* step, const std::string& why, SmtpOutcome o = SmtpOutcome::Retry) {
    throw Failure{o, std::string(step) + ": " + why};
  }

 private:
  void open(const std::string& host, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
      fail("connect", "cannot resolve the server's name");
    std::string why = "no address";
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
        fd_ = fd;
        int error = 0;
        socklen_t len = sizeof error;
        try {
          wait_for(POLLOUT, Clock::now() + std::chrono::milliseconds(timeout_ms_), "connect");
        } catch (const Failure&) {
          fd_ = -1;
          ::close(fd);
          ::freeaddrinfo(found);
          throw;
        }
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) break;
        fd_ = -1;
        why = std::strerror(error);
      } else {
        why = std::strerror(errno);
      }
      ::close(fd);
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) fail("connect", why);
  }

  void wait_for(short events, Clock::time_point end, const char* step) {
    for (;;) {
      if (cancel_ && cancel_->load()) fail(step, "the service is stopping");
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) fail(step, "timed out");
      pollfd p{fd_, events, 0};
      // In short slices, so that a stopping service is not held up by a slow server.
      const int n = ::poll(&p, 1, int(std::min<int64_t>(left, 100)));
      if (n > 0) return;
      if (n < 0 && errno != EINTR) fail(step, std::strerror(errno));
    }
  }

  std::string read_line(Clock::time_point end, const char* step) {
    for (;;) {
      const size_t eol = buffer_.find('\n');
      if (eol != std::string::npos) {
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (buffer_.size() > kMaxReplyLine) fail(step, "a reply line too long");
      wait_for(POLLIN, end, step);
      char chunk[1024];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) fail(step, n == 0 ? "the server closed the connection" : std::strerror(errno));
      buffer_.append(chunk, size_t(n));
    }
  }

  int fd_ = -1;
  int timeout_ms_;
  const std::atomic<bool>* cancel_;
  std::string buffer_;
};

bool ascii_only(std::string_view s) {
  for (const unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// A reply to a command about this message: 2xx (or `also`) goes on, 5xx refuses it, the rest retries.
void expect(int code, const char* step, int also = 0) {
  if (code / 100 == 2 || (also && code == also)) return;
  Connection::fail(step, "the server answered " + std::to_string(code),
                   code / 100 == 5 ? SmtpOutcome::Refused : SmtpOutcome::Retry);
}

}  // namespace

bool smtp_safe_address(std::string_view address) {
  if (address.empty() || address.size() > 254) return false;
  for (const unsigned char c : address)
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>') return false;
  return true;
}

std::string dot_stuffed(std::string_view message) {
  std::string out;
  out.reserve(message.size() + message.size() / 32 + 8);
  bool line_start = true;
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      out += "\r\n";
      line_start = true;
      continue;
    }
    if (line_start && c == '.') out += '.';
    out += c;
    line_start = false;
  }
  if (!line_start) out += "\r\n";
  out += ".\r\n";
  return out;
}

bool parse_host_port(const std::string& text, std::string& host, uint16_t& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.size() - colon > 6) return false;
  host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return false;  // a bare IPv6 address needs its brackets
  }
  unsigned long n = 0;
  for (size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + unsigned(text[i] - '0');
  }
  if (n == 0 || n > 65535) return false;
  for (const unsigned char c : host)
    if (c <= 0x20 || c == 0x7f) return false;
  port = uint16_t(n);
  return true;
}

SmtpResult smtp_send(const SmtpServer& server, const std::string& from, const std::string& to,
                     const std::string& message) {
  if (!smtp_safe_address(from) || !smtp_safe_address(to))
    return {SmtpOutcome::Refused, "an address that cannot be put in an SMTP command"};
  try {
    Connection c(server);
    expect(c.reply("greeting"), "greeting");
    bool utf8 = false;
    c.send_all("EHLO " + server.helo + "\r\n", "EHLO");
    if (c.reply("EHLO", "SMTPUTF8", &utf8) / 100 != 2) {
      utf8 = false;
      c.send_all("HELO " + server.helo + "\r\n", "HELO");
      expect(c.reply("HELO"), "HELO");
    }
    const bool needs_utf8 = !ascii_only(from) || !ascii_only(to);
    if (needs_utf8 && !utf8)
      return {SmtpOutcome::Refused, "EHLO: the server cannot take an address outside ASCII (no SMTPUTF8)"};
    c.send_all("MAIL FROM:<" + from + ">" + (needs_utf8 ? " SMTPUTF8" : "") + "\r\n", "MAIL FROM");
    expect(c.reply("MAIL FROM"), "MAIL FROM");
    c.send_all("RCPT TO:<" + to + ">\r\n", "RCPT TO");
    expect(c.reply("RCPT TO"), "RCPT TO");
    c.send_all("DATA\r\n", "DATA");
    const int go = c.reply("DATA");
    if (go != 354)
      Connection::fail("DATA", "the server answered " + std::to_string(go),
                       go / 100 == 5 ? SmtpOutcome::Refused : SmtpOutcome::Retry);
    c.send_all(dot_stuffed(message), "message");
    expect(c.reply("message"), "message");
    // Accepted: whatever QUIT brings, the message is the server's now.
    try {
      c.send_all("QUIT\r\n", "QUIT");
      c.reply("QUIT");
    } catch (const Failure&) {
    }
    return {SmtpOutcome::Delivered, "250"};
  } catch (const Failure& f) {
    return {f.outcome, f.detail};
  }
}

}  // namespace rf::accounts
