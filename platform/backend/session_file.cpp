#include "platform/backend/session_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/engine/safe_file.h"

namespace rf::backend {
namespace {

std::string why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool SessionFile::usable_token(const std::string& token) {
  if (token.empty() || token.size() > kMaxTokenBytes) return false;
  for (const unsigned char c : token)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

bool SessionFile::exists() const {
  struct stat st {};
  return enabled() && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> SessionFile::read(std::string& error) const {
  if (!enabled()) return std::nullopt;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) error = why("session file");
    return std::nullopt;
  }
  struct stat st {};
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= off_t(kMaxTokenBytes + 1);
  if (!ok) error = "session file: not a small regular file";
  // A copy left readable by others (restored from a backup, say) is closed off at once.
  if (ok && (st.st_mode & 077) != 0) (void)::fchmod(fd, 0600);
  if (ok) {
    char buffer[kMaxTokenBytes + 2];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ok = n > 0;
    if (ok) text.assign(buffer, static_cast<size_t>(n));
    if (!ok) error = "session file: unreadable";
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!usable_token(text)) {
    error = "session file: not a session token";
    return std::nullopt;
  }
  return text;
}

bool SessionFile::write(const std::string& token, std::string& error) const {
  if (!enabled()) return true;
  if (!usable_token(token)) {
    error = "session file: the service sent an unusable token";
    return false;
  }
  // Owner-only, never through a link and never over anything but a regular file.
  WholeFileRules rules;
  rules.what = "session file";
  rules.mode = 0600;
  rules.follow_symlink = false;
  rules.special_in_place = false;
  return write_whole_file(path_, token + "\n", rules, error);
}

bool SessionFile::remove(std::string& error) const {
  if (!enabled()) return true;
  struct stat st {};
  if (::lstat(path_.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    error = "session file: a folder is in its place";
    return false;
  }
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    error = why("session file");
    return false;
  }
  return true;
}

}  // namespace rf::backend
