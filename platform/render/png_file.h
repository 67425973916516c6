#pragma once
// Writing pictures as PNG files.
#include <string>

#include "software_canvas.h"

namespace rf::render {

// Whether `file` can name a picture: not empty, not a folder, and inside a folder that exists.
bool check_picture_path(const std::string& file, std::string& error);
// Encodes the canvas as PNG into a temporary file beside `file`, flushes it to disk and renames
// it over `file`, so a reader sees the old file or the whole new one, never half a picture.
// On failure nothing is left behind and `file` is untouched.
bool write_png_file(const std::string& file, const SoftwareCanvas& canvas, std::string& error);

}  // namespace rf::render
