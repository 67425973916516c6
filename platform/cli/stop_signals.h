#pragma once
// SIGINT and SIGTERM as a descriptor a service loop polls: no handler and no global flag.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace rf::cli {

// Blocks the stop signals and returns a descriptor that reads them (-1 if none could be made).
// Call it before any thread starts, so that every thread has the signals blocked.
inline int stop_signal_fd() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
}

// The stop signal that arrived since the last call, or 0.
inline int take_stop_signal(int fd) {
  signalfd_siginfo info{};
  if (fd < 0 || read(fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
  return static_cast<int>(info.ssi_signo);
}

}  // namespace rf::cli
