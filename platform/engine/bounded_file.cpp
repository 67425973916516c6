#include "bounded_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace rf {

bool read_bounded_file(const std::string& path, size_t max_bytes, std::string& out, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a directory, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open";
    return false;
  }
  // Read in pieces up to one byte past the ceiling; the size a special file reports means nothing.
  std::string text;
  char chunk[64 * 1024];
  while (text.size() <= max_bytes && in) {
    in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, max_bytes + 1 - text.size())));
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    error = path + ": read failed";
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
