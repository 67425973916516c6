// Checks a screenshot: its size, the colour of small areas, and how close it is to another
// picture of the same moment (the window's against the headless renderer's).
//   shot_check SHOT.png --size W H
//                       --colour NAME X Y R G B TOL     mean of the 9×9 pixels round (X, Y)
//                       --like OTHER.png MAX            mean per-channel difference over 16×16 blocks,
//                                                       largest block at most MAX
// Exit 0 when every check holds, 1 otherwise (each failure printed), 2 for a bad command line.
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> px;  // RGB
  bool load(const char* path) {
    int n = 0;
    unsigned char* data = stbi_load(path, &w, &h, &n, 3);
    if (!data) return false;
    px.assign(data, data + static_cast<size_t>(w) * h * 3);
    stbi_image_free(data);
    return true;
  }
  double mean(int x0, int y0, int x1, int y1, int c) const {
    double sum = 0;
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, w); ++x, ++n) sum += px[(static_cast<size_t>(y) * w + x) * 3 + c];
    return n ? sum / n : 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Image shot;
  if (!shot.load(argv[1])) {
    std::fprintf(stderr, "shot_check: cannot read %s\n", argv[1]);
    return 1;
  }
  int failures = 0;
  for (int i = 2; i < argc;) {
    const std::string what = argv[i];
    if (what == "--size" && i + 2 < argc) {
      const int w = std::atoi(argv[i + 1]), h = std::atoi(argv[i + 2]);
      if (shot.w != w || shot.h != h) {
        std::printf("size %dx%d, expected %dx%d\n", shot.w, shot.h, w, h);
        ++failures;
      }
      i += 3;
    } else if (what == "--colour" && i + 7 < argc) {
      const char* name = argv[i + 1];
      const int x = std::atoi(argv[i + 2]), y = std::atoi(argv[i + 3]);
      const double want[3] = {std::atof(argv[i + 4]), std::atof(argv[i + 5]), std::atof(argv[i + 6])};
      const double tol = std::atof(argv[i + 7]);
      double got[3];
      bool ok = true;
      for (int c = 0; c < 3; ++c) {
        got[c] = shot.mean(x - 4, y - 4, x + 5, y + 5, c);
        ok = ok && std::abs(got[c] - want[c]) <= tol;
      }
      std::printf("%s at (%d, %d): %.0f %.0f %.0f, expected %.0f %.0f %.0f ± %.0f%s\n", name, x, y, got[0], got[1],
                  got[2], want[0], want[1], want[2], tol, ok ? "" : "  FAIL");
      failures += ok ? 0 : 1;
      i += 8;
    } else if (what == "--like" && i + 2 < argc) {
      Image other;
      if (!other.load(argv[i + 1]) || other.w != shot.w || other.h != shot.h) {
        std::printf("cannot compare with %s (missing or another size)\n", argv[i + 1]);
        ++failures;
        i += 3;
        continue;
      }
      const double max = std::atof(argv[i + 2]);
      double worst = 0;
      int wx = 0, wy = 0;
      for (int y = 0; y < shot.h; y += 16)
        for (int x = 0; x < shot.w; x += 16) {
          double d = 0;
          for (int c = 0; c < 3; ++c) d += std::abs(shot.mean(x, y, x + 16, y + 16, c) - other.mean(x, y, x + 16, y + 16, c));
          if (d / 3 > worst) worst = d / 3, wx = x, wy = y;
        }
      std::printf("largest block difference from %s: %.1f at (%d, %d), at most %.1f%s\n", argv[i + 1], worst, wx, wy,
                  max, worst <= max ? "" : "  FAIL");
      failures += worst <= max ? 0 : 1;
      i += 3;
    } else {
      std::fprintf(stderr, "shot_check: bad argument %s\n", argv[i]);
      return 2;
    }
  }
  return failures ? 1 : 0;
}
