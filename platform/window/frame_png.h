#pragma once
// The frame the GL renderer just drew, written as a PNG file: the screenshot of the desktop window
// and of the browser's canvas alike (read back before the swap, or before the browser shows it).
#include <string>

namespace rf::window {

class GlRenderer;

// The w × h pixels of the drawn frame, opaque, to `file` through the game's one file writer; false
// with `error` (a refused path, a failed write).
[[nodiscard]] bool write_frame_png(const GlRenderer& renderer, int w, int h, const std::string& file,
                                   std::string& error);

}  // namespace rf::window
