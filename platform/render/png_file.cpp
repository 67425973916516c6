#include "png_file.h"

#include <stb/stb_image_write.h>

#include <filesystem>
#include <system_error>

#include "platform/engine/safe_file.h"

namespace rf::render {
namespace {

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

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
  WholeFileRules rules;
  rules.what = "screenshot";
  return write_whole_file(file, png, rules, error);
}

}  // namespace rf::render
