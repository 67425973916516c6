#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace rf {
namespace {

namespace fs = std::filesystem;

// Keeps `errno` of the first failure: close() and unlink() on the way out must not overwrite it.
struct Failure {
  const WholeFileRules& rules;
  const std::string& path;
  std::string& error;
  bool operator()(const std::string& why) const {
    error = rules.what + " " + path + ": " + why;
    return false;
  }
  bool os(const std::string& doing, int code) const { return (*this)(doing + ": " + std::strerror(code)); }
};

const char* kind_name(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// 0 when every byte went out, else the errno that stopped it (a write of nothing counts as full).
int write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// A device or FIFO is written where it is: no O_CREAT, no O_TRUNC, and non-blocking so that a
// FIFO without a reader fails at once (ENXIO) instead of holding the program.
bool write_in_place(const std::string& path, const struct stat& seen, std::string_view bytes, const Failure& fail) {
  if (!S_ISFIFO(seen.st_mode) && !S_ISCHR(seen.st_mode))
    return fail(std::string("is ") + kind_name(seen.st_mode) + ", not a file");
  if (!fail.rules.special_in_place)
    return fail(std::string("is ") + kind_name(seen.st_mode) + "; only a regular file is written here");
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(seen.st_mode)) return fail("nobody reads the FIFO");
    return fail.os("cannot open", errno);
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
    ::close(fd);
    return fail("changed while it was being opened");
  }
  // The reader is there: from now on wait for it like any pipe writer rather than failing on a
  // full pipe.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int code = write_all(fd, bytes);
  if (::close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  return code == 0 || fail.os("cannot write", code);
}

// A new or regular file: a temporary file in the same folder (so the rename stays on one file
// system), flushed before the rename so a crash leaves the old file or the new one.
bool replace_regular(const std::string& target, std::string_view bytes, const Failure& fail) {
  const fs::path path(target);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string temp = (folder / (path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600, owner only until written
  if (fd < 0) return fail.os("cannot create a temporary file in " + folder.string(), errno);
  int code = ::fchmod(fd, fail.rules.mode) == 0 ? 0 : errno;
  if (code == 0) code = write_all(fd, bytes);
  if (code == 0 && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  bool ok = code == 0 || fail.os("cannot write", code);
  // Whatever took the name meanwhile, only a regular file (or nothing) is renamed over.
  struct stat now {};
  if (ok && ::lstat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
    ok = fail(std::string("became ") + kind_name(now.st_mode) + " while it was being written");
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = fail.os("cannot replace the file", errno);
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::string link_text(const std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("?");
}

}  // namespace

bool write_whole_file(const std::string& path, std::string_view bytes, const WholeFileRules& rules,
                      std::string& error) {
  const Failure fail{rules, path, error};
  if (path.empty()) {
    error = rules.what + ": no file name given";
    return false;
  }
  if (!fs::path(path).has_filename()) return fail("names a folder, not a file");
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) return fail.os("cannot look at it", errno);
    const fs::path folder = fs::path(path).has_parent_path() ? fs::path(path).parent_path() : fs::path(".");
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
      return fail("folder \"" + folder.string() + "\" does not exist");
    return replace_regular(path, bytes, fail);
  }
  if (S_ISREG(link.st_mode)) return replace_regular(path, bytes, fail);
  if (!S_ISLNK(link.st_mode)) return write_in_place(path, link, bytes, fail);
  if (!rules.follow_symlink) return fail("is a symlink; a link in its place is not written through");
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0)
    return fail("is a symlink to nothing (" + link_text(path) + "); not followed");
  if (!S_ISREG(target.st_mode)) return write_in_place(path, target, bytes, fail);
  // The file the link names is replaced in its own folder, so the link stays a link.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return fail.os("cannot follow the symlink", errno);
  const std::string resolved(real);
  std::free(real);
  return replace_regular(resolved, bytes, fail);
}

}  // namespace rf
