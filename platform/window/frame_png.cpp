#include "frame_png.h"

#include "gl_renderer.h"
#include "platform/render/png_file.h"
#include "platform/render/software_canvas.h"

namespace rf::window {

bool write_frame_png(const GlRenderer& renderer, int w, int h, const std::string& file, std::string& error) {
  const render::Picture p = renderer.read_pixels(w, h);
  render::SoftwareCanvas canvas(p.width, p.height, {0, 0, 0, 255});
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) canvas.blend(x, y, p.at(x, y), 1);  // opaque: a plain copy
  return render::write_png_file(file, canvas, error);
}

}  // namespace rf::window
