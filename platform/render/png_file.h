#pragma once
// Writing pictures as PNG files.
#include <string>

#include "software_canvas.h"

namespace rf::render {

// Whether `file` can name a picture: not empty, not a folder, and inside a folder that exists.
[[nodiscard]] bool check_picture_path(const std::string& file, std::string& error);
// Encodes the canvas as PNG and writes it with `write_whole_file` (platform/engine/safe_file.h): a
// regular or new file is replaced whole through a temporary file, a symlink's file is replaced
// and the link kept, a character device or a FIFO with a reader is written in place; a dangling
// symlink, a folder or a FIFO nobody reads is refused. On failure nothing is left behind and
// `file` is untouched.
[[nodiscard]] bool write_png_file(const std::string& file, const SoftwareCanvas& canvas, std::string& error);

}  // namespace rf::render
