#pragma once
// A throwaway PostgreSQL 15 server for tests and benchmarks: initdb into a temporary folder, the
// server on a Unix socket in that folder only (no TCP port to collide with), as an unprivileged
// user (PostgreSQL refuses root: when run as root the folder and the server belong to `nobody`).
// The server is this process's child and dies with it (PR_SET_PDEATHSIG), so a crashing test
// leaves none behind; the object stops it (fast shutdown) and removes the folder. kill9() ends
// the server and all its processes at once, as a power cut would, and start() recovers it.
// available() is false, with a reason, when the PostgreSQL binaries are not installed.
#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace rf::test {

class PostgresServer {
 public:
  PostgresServer() {
    for (const char* dir : {"/usr/lib/postgresql/15/bin", "/usr/local/bin", "/usr/bin"}) {
      if (::access((std::string(dir) + "/initdb").c_str(), X_OK) == 0 &&
          ::access((std::string(dir) + "/postgres").c_str(), X_OK) == 0) {
        bin_ = dir;
        break;
      }
    }
    if (bin_.empty()) {
      why_ = "the PostgreSQL 15 server binaries (initdb, postgres) are not installed";
      return;
    }
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("nobody");
      if (!pw) {
        why_ = "running as root and there is no user 'nobody' to run PostgreSQL as";
        return;
      }
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
    }
    std::string folder = temp_root() + "/rf-pg-XXXXXX";
    if (!::mkdtemp(folder.data())) {
      why_ = "cannot make a temporary folder";
      return;
    }
    root_ = folder;
    ::chmod(root_.c_str(), 0755);
    if (uid_ >= 0 && ::chown(root_.c_str(), uid_t(uid_), gid_t(gid_)) != 0) {
      why_ = "cannot hand the temporary folder to 'nobody'";
      return;
    }
    // --no-sync: the fresh cluster need not reach the disk; the server itself keeps fsync on.
    if (run_as_owner({bin_ + "/initdb", "-D", data(), "-U", "rf", "-A", "trust", "--no-sync", "-E", "UTF8",
                      "--locale=C"},
                     root_ + "/initdb.log") != 0) {
      why_ = "initdb failed (see " + root_ + "/initdb.log)";
      return;
    }
    ready_ = start();
    if (!ready_) why_ = "the PostgreSQL server did not become ready (see " + root_ + "/server.log)";
  }
  ~PostgresServer() {
    stop(SIGINT);  // fast shutdown
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool installed() const { return !bin_.empty(); }
  bool available() const { return ready_; }
  const std::string& why_not() const { return why_; }

  // A libpq URL of database `db` on this server.
  std::string url(const std::string& db = "postgres") const {
    return "postgresql:///" + db + "?host=" + root_ + "&port=" + std::to_string(kPort) + "&user=rf";
  }

  // A new empty database; false when the server refused.
  bool create_database(const std::string& db) const {
    PGconn* c = PQconnectdb(url().c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      const std::string quoted = "\"" + db + "\"";
      PGresult* r = PQexec(c, ("CREATE DATABASE " + quoted).c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    PQfinish(c);
    return ok;
  }

  // Starts the server (again) and waits until it answers; false when it did not within the bound.
  bool start() {
    if (pid_ > 0) return true;
    const std::string log = root_ + "/server.log";
    pid_ = spawn_as_owner({bin_ + "/postgres", "-D", data(), "-k", root_, "-p", std::to_string(kPort), "-c",
                           "listen_addresses=", "-c", "max_connections=200", "-c", "fsync=on"},
                          log, true);
    if (pid_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (PQping(url().c_str()) == PQPING_OK) return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // SIGKILL to the server and every process of it, at once: no shutdown, no checkpoint.
  void kill9() {
    if (pid_ <= 0) return;
    std::vector<pid_t> all{pid_};
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      const std::string name = e.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(e.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid_)
        all.push_back(pid_t(std::stoi(name)));
    }
    for (const pid_t p : all) ::kill(p, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // The children were the server's and are reaped by someone else; wait until each is gone or
    // a zombie (which holds no shared memory), as a restart needs.
    for (const pid_t p : all)
      for (int i = 0; i < 5000 && alive(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  static constexpr int kPort = 5432;  // names the socket file only: no TCP listener

  static std::string temp_root() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
  }
  std::string data() const { return root_ + "/data"; }
  static bool alive(pid_t p) {
    std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
  }

  void stop(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // fork + exec as the folder's owner; output to `log`. `dies_with_us`: SIGKILL when we go.
  pid_t spawn_as_owner(std::vector<std::string> args, const std::string& log, bool dies_with_us) const {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (gid_ >= 0 && ::setgid(gid_t(gid_)) != 0) ::_exit(126);
    if (uid_ >= 0 && ::setuid(uid_t(uid_)) != 0) ::_exit(126);
    // After the change of user, which clears it.
    if (dies_with_us) ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);  // the test's Ctrl-C is not the server's
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int run_as_owner(std::vector<std::string> args, const std::string& log) const {
    const pid_t pid = spawn_as_owner(std::move(args), log, false);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string bin_, root_, why_;
  int uid_ = -1, gid_ = -1;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace rf::test
