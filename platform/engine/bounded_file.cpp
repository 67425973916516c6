#include "bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rf {
namespace {

std::string not_a_file(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) return path + ": is a directory, not a file";
  const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "something else";
  return path + ": is " + kind + ", not a regular file";
}

}  // namespace

bool read_bounded_file(const std::string& path, size_t max_bytes, std::string& out, std::string& error) {
  // Looked at before opening, so a device is never opened at all.
  struct stat seen {};
  if (::stat(path.c_str(), &seen) != 0) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  if (!S_ISREG(seen.st_mode)) {
    error = not_a_file(path, seen.st_mode);
    return false;
  }
  // Non-blocking: should a FIFO take the name after the look, the open still returns at once, and
  // the look at what was opened refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    error = not_a_file(path, opened.st_mode);
    ::close(fd);
    return false;
  }
  // Read in pieces up to one byte past the ceiling: the file may grow while it is read.
  std::string text;
  char chunk[64 * 1024];
  int failure = 0;
  while (text.size() <= max_bytes) {
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, max_bytes + 1 - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  if (failure != 0) {
    error = path + ": read failed (" + std::strerror(failure) + ")";
    return false;
  }
  if (text.size() > max_bytes) {
    error = path + ": larger than " + std::to_string(max_bytes) + " bytes";
    return false;
  }
  out = std::move(text);
  return true;
}

}  // namespace rf
