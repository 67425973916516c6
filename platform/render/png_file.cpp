/*
 * Encodes a canvas as PNG in memory, writes it to a temporary file and renames that over the
 * target. A failure at any stage removes the temporary file if one was made and leaves the target
 * as it was.
 */
#include "png_file.h"

#include <fcntl.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace rf::render {
namespace {

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may accept only part of the data: if 4096 of 10000 bytes go through, the next pass
    // sends the remaining 5904. An interrupted call is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string os_error() { return std::strerror(errno); }

}  // namespace

bool check_picture_path(const std::string& file, std::string& error) {
  if (file.empty()) {
    error = "screenshot: no file name given";
    return false;
  }
  const std::filesystem::path path(file);
  std::error_code ec;
  if (!path.has_filename() || std::filesystem::is_directory(path, ec)) {
    error = "screenshot " + file + ": names a folder, not a file";
    return false;
  }
  // A bare name such as "shot.png" has no parent, so the current folder is tested.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "screenshot " + file + ": folder \"" + folder.string() + "\" does not exist";
    return false;
  }
  return true;
}

bool write_png_file(const std::string& file, const SoftwareCanvas& canvas, std::string& error) {
  if (!check_picture_path(file, error)) return false;
  if (canvas.width() <= 0 || canvas.height() <= 0) {
    error = "screenshot " + file + ": the picture is empty";
    return false;
  }
  std::string png;
  if (!stbi_write_png_to_func(append_bytes, &png, canvas.width(), canvas.height(), 4, canvas.pixels().data(),
                              canvas.width() * 4)) {
    error = "screenshot " + file + ": PNG encoding failed";
    return false;
  }
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string temp = file + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "screenshot " + file + ": cannot create a temporary file: " + os_error();
    return false;
  }
  // mkstemp makes the file private to its owner, so the mode is widened here. Syncing before the
  // rename puts the data on disk before the final name refers to it.
  bool ok = ::fchmod(fd, 0644) == 0 && write_all(fd, png) && ::fsync(fd) == 0;
  if (!ok) error = "screenshot " + file + ": cannot write: " + os_error();
  // close can report a late write error; testing ok keeps an earlier message from being replaced.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = "screenshot " + file + ": cannot write: " + os_error();
  }
  if (ok && std::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    error = "screenshot " + file + ": cannot replace the file: " + os_error();
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace rf::render
