#pragma once
// Writes a whole file the program was pointed at (a report, a picture, a kept token) without
// harming what is already there:
//   - a new or regular file is written to a temporary file beside it, flushed and renamed over it,
//     so a reader sees the old file or the whole new one; a failure (disk full included) removes
//     the temporary file and leaves the old one as it was;
//   - a symlink to a file stays a symlink: the file it names is replaced in its own folder; a
//     symlink to nothing is refused, since following it would create a file wherever it points;
//   - a character device or a FIFO (with `special_in_place`) is written in place, opened without
//     creating or truncating anything; a FIFO nobody reads is refused instead of waiting for a
//     reader; otherwise, and always for block devices, sockets and folders, it is refused.
// Nothing is ever renamed over anything but a regular file or an empty name.
#include <string>
#include <string_view>

namespace rf {

struct WholeFileRules {
  // What the message starts with: "screenshot", "report", "session file".
  std::string what = "file";
  // Permission bits of a file written through a temporary file.
  unsigned mode = 0644;
  // Follow a symlink to its file; false refuses any symlink in the file's place.
  bool follow_symlink = true;
  // Write into a character device or a FIFO in place; false refuses them.
  bool special_in_place = true;
};

// False with `error` ("WHAT PATH: why") when the file cannot be written under `rules`.
[[nodiscard]] bool write_whole_file(const std::string& path, std::string_view bytes, const WholeFileRules& rules,
                      std::string& error);

}  // namespace rf
