#pragma once
// ringfire-accounts as a child process on 127.0.0.1 (port 0: any free one), for the tests and the
// account tools. Its standard output goes to a temporary file, read for the "listening" line it
// prints at start (a file, not a pipe: nothing it writes later can block it or kill it). The child
// dies with this process; the object ends it (SIGTERM) and reaps it when it goes.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rf::test {

class AccountsProcess {
 public:
  AccountsProcess() = default;
  ~AccountsProcess() {
    stop(SIGTERM);
    if (!output_.empty()) std::remove(output_.c_str());
  }
  AccountsProcess(const AccountsProcess&) = delete;
  AccountsProcess& operator=(const AccountsProcess&) = delete;

  // Starts `bin --port 0 ARGS...`, pinned to `cpus` (empty: anywhere), and waits (at most
  // `limit`) for its listening line; false when it exited or stayed silent. One start per object.
  bool start(const std::string& bin, std::vector<std::string> args, const std::vector<int>& cpus = {},
             std::chrono::seconds limit = std::chrono::seconds(20)) {
    if (pid_ > 0 || !output_.empty()) return false;
    std::string name = temp_folder() + "/ringfire-accounts-XXXXXX";
    const int out = ::mkstemp(name.data());
    if (out < 0) return false;
    output_ = name;
    args.insert(args.begin(), {bin, "--port", "0"});
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(out, 1);
      if (!cpus.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int c : cpus) CPU_SET(c, &set);
        ::sched_setaffinity(0, sizeof set, &set);
      }
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out);
    if (pid_ < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((port_ = listening_port()) == 0 && running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (port_ == 0) port_ = listening_port();  // it may have printed the line just before the check
    return port_ != 0;
  }

  // Ends the child with `signal` and reaps it; nothing when it is not running.
  void stop(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void kill() { stop(SIGKILL); }

  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  // What it has printed on its standard output so far.
  std::string output() const {
    std::ifstream f(output_);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  static std::string temp_folder() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
  }
  uint16_t listening_port() const {
    std::ifstream f(output_);
    for (std::string line; std::getline(f, line);) {
      unsigned port = 0;
      if (std::sscanf(line.c_str(), "ringfire-accounts: listening on 127.0.0.1:%u", &port) == 1 && port > 0 &&
          port <= 65535)
        return static_cast<uint16_t>(port);
    }
    return 0;
  }
  bool running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
    pid_ = -1;  // exited and reaped
    return false;
  }

  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string output_;
};

}  // namespace rf::test
