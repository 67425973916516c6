#pragma once
// A tiny SMTP server for tests: loopback only, one connection at a time, bounded in line length,
// message size, messages kept and time, recording what it accepts. It can also misbehave on purpose:
// refuse the recipient, defer the message, say nothing, or send a reply line that never ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rf::test {

class SmtpSink {
 public:
  enum class Mode { Accept, RefuseRecipient, DeferData, Silent, EndlessReply };
  struct Mail {
    std::string from, to, data;  // data as sent, dots un-stuffed, CRLF line ends
  };

  explicit SmtpSink(uint16_t port = 0, Mode mode = Mode::Accept) : mode_(mode) { listen_on(port); }
  ~SmtpSink() { stop(); }
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  uint16_t port() const { return port_; }
  bool listening() const { return fd_ >= 0; }

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::vector<Mail> mails() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mails_;
  }
  int connections() const { return connections_; }

  // Waits (bounded) until at least `n` messages were accepted.
  bool wait_for_mails(size_t n, int timeout_ms = 10000) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return mails_.size() >= n; });
  }

 private:
  static constexpr size_t kMaxLine = 4096;
  static constexpr size_t kMaxData = 1 << 20;
  static constexpr size_t kMaxMails = 100;
  static constexpr int kIdleMs = 5000;

  void listen_on(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }

  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      serve(client);
      ::close(client);
    }
  }

  static void say(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

  // The next line without its CRLF; false when the client went, idled too long, or the sink stops.
  bool read_line(int fd, std::string& buffer, std::string& line) {
    const auto idle_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIdleMs);
    for (;;) {
      const size_t eol = buffer.find("\r\n");
      if (eol != std::string::npos) {
        line = buffer.substr(0, eol);
        buffer.erase(0, eol + 2);
        return true;
      }
      if (buffer.size() > kMaxLine || stop_ || std::chrono::steady_clock::now() > idle_end) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, size_t(n));
    }
  }

  static std::string address_in(const std::string& line) {
    const size_t open = line.find('<'), close = line.find('>');
    return open == std::string::npos || close == std::string::npos || close < open
               ? std::string()
               : line.substr(open + 1, close - open - 1);
  }

  static bool starts(const std::string& line, const char* word) {
    for (size_t i = 0; word[i]; ++i)
      if (i >= line.size() || std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return true;
  }

  void serve(int fd) {
    if (mode_ == Mode::Silent) {
      std::string buffer, line;
      while (read_line(fd, buffer, line)) {
      }
      return;
    }
    if (mode_ == Mode::EndlessReply) {
      const std::string junk(1024, '2');
      for (int i = 0; i < 64 && !stop_; ++i) say(fd, junk);
      return;
    }
    say(fd, "220 sink.test ESMTP\r\n");
    std::string buffer, line;
    Mail mail;
    while (read_line(fd, buffer, line)) {
      if (starts(line, "EHLO")) {
        say(fd, "250-sink.test\r\n250-8BITMIME\r\n250 SMTPUTF8\r\n");
      } else if (starts(line, "HELO") || starts(line, "NOOP") || starts(line, "RSET")) {
        say(fd, "250 ok\r\n");
      } else if (starts(line, "MAIL FROM:")) {
        mail = Mail{address_in(line), "", ""};
        say(fd, "250 ok\r\n");
      } else if (starts(line, "RCPT TO:")) {
        mail.to = address_in(line);
        say(fd, mode_ == Mode::RefuseRecipient ? "550 no such user\r\n" : "250 ok\r\n");
      } else if (starts(line, "DATA")) {
        say(fd, "354 go ahead\r\n");
        if (!read_data(fd, buffer, mail.data)) return;
        if (mode_ == Mode::DeferData) {
          say(fd, "451 try again later\r\n");
          continue;
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (mails_.size() < kMaxMails) mails_.push_back(mail);
        }
        changed_.notify_all();
        say(fd, "250 queued\r\n");
      } else if (starts(line, "QUIT")) {
        say(fd, "221 bye\r\n");
        return;
      } else {
        say(fd, "500 what\r\n");
      }
    }
  }

  bool read_data(int fd, std::string& buffer, std::string& data) {
    std::string line;
    data.clear();
    while (read_line(fd, buffer, line)) {
      if (line == ".") return true;
      if (!line.empty() && line[0] == '.') line.erase(0, 1);
      data += line + "\r\n";
      if (data.size() > kMaxData) return false;
    }
    return false;
  }

  Mode mode_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Mail> mails_;
};

}  // namespace rf::test
