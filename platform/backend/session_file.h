#pragma once
// The refresh token of a session kept across runs, in one file of the profile folder. The file is
// the owner's alone (0600); it is read without following a link, and written whole through a
// temporary file renamed over it, never over anything but a regular file. The token is a
// credential: nothing here logs it, and errors never quote it.
#include <optional>
#include <string>

namespace rf::backend {

class SessionFile {
 public:
  static constexpr size_t kMaxTokenBytes = 512;

  // An empty path: no file; nothing is kept across runs.
  explicit SessionFile(std::string path) : path_(std::move(path)) {}

  bool enabled() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // The kept token; none when there is no file or it is unusable (then `error` says why).
  std::optional<std::string> read(std::string& error) const;
  bool exists() const;
  [[nodiscard]] bool write(const std::string& token, std::string& error) const;
  // Removes the file (or a link in its place); true when nothing is left there.
  [[nodiscard]] bool remove(std::string& error) const;

  // A token this file can hold: printable ASCII, no spaces, 1 to kMaxTokenBytes bytes.
  static bool usable_token(const std::string& token);

 private:
  std::string path_;
};

}  // namespace rf::backend
