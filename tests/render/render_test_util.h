#pragma once
// Helpers for the renderer tests: a temporary folder, reading PNG files back, counting ink.
#include <stb/stb_image.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/render/software_canvas.h"

namespace rf::render::test {

// Plain colours the tests paint and look for.
constexpr Rgba8 kPureRed{255, 0, 0, 255};

// The process id and a counter keep names apart between processes and within one. The folder is
// removed before it is created, since a past process with the same id may have left one behind.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("rf_render_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload is used because a destructor must not throw.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the same folder a second time, while the other object may still be using
  // it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // The order is whatever the file system gives; sort before comparing more than one name.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
    return out;
  }

 private:
  std::filesystem::path path_;
};

struct Png {
  int width = 0, height = 0;
  std::vector<Rgba8> pixels;
  // Rows are stored top to bottom; x and y are not checked against the size.
  Rgba8 at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline bool read_png(const std::string& file, Png& out) {
  int channels = 0;
  // Asking for 4 channels yields RGBA whatever the file holds, which the cast to Rgba8 below
  // depends on.
  stbi_uc* data = stbi_load(file.c_str(), &out.width, &out.height, &channels, 4);
  if (!data) return false;
  out.pixels.assign(reinterpret_cast<Rgba8*>(data), reinterpret_cast<Rgba8*>(data) + size_t(out.width) * out.height);
  stbi_image_free(data);
  return true;
}

// Pixels in [x0, x1) x [y0, y1) that differ from `background`.
inline int ink(const SoftwareCanvas& c, int x0, int y0, int x1, int y1, Rgba8 background) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!(c.pixel(x, y) == background)) ++n;
  return n;
}

inline bool near(Rgba8 a, Rgba8 b, int tolerance = 3) {
  // Takes ints, so that a difference of two bytes cannot wrap.
  auto d = [](int p, int q) { return p > q ? p - q : q - p; };
  return d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance && d(a.a, b.a) <= tolerance;
}

}  // namespace rf::render::test

namespace rf::render {
inline std::ostream& operator<<(std::ostream& os, Rgba8 c) {
  // The casts print numbers; a uint8_t would come out as a character.
  return os << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}
}  // namespace rf::render
