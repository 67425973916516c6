/*
 * Formats the limits of the settings it is given, not fixed defaults, as aligned rows of help
 * text.
 */
#include "render_settings.h"

#include <cstdio>

namespace rf::render {
namespace {

// Pads the name to 26 columns and right-aligns the value in 10, so 4096 gets six spaces before it.
// A row over 255 characters is cut, losing its newline.
void line(std::string& out, const char* name, size_t value, const char* meaning) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "  %-26s %10zu  %s\n", name, value, meaning);
  out += buf;
}

}  // namespace

std::string render_limits_help(const RenderSettings& s) {
  std::string out = "Renderer limits:\n";
  // The int limits are cast because %zu expects a size_t; a negative one would print as a huge
  // number.
  line(out, "max_side", static_cast<size_t>(s.max_side), "largest screenshot side, pixels");
  line(out, "max_font_px", static_cast<size_t>(s.max_font_px), "largest font size drawn, pixels");
  line(out, "max_text_bytes", s.max_text_bytes, "bytes of one label drawn");
  line(out, "glyph_cache_entries", s.glyph_cache_entries, "rendered glyphs kept");
  line(out, "max_picture_side", static_cast<size_t>(s.max_picture_side), "largest sprite picture side, pixels");
  line(out, "max_picture_file_bytes", s.max_picture_file_bytes, "largest sprite file, bytes");
  line(out, "max_cached_sprites", s.max_cached_sprites, "sprite names kept resolved");
  line(out, "max_font_file_bytes", s.max_font_file_bytes, "largest font file, bytes");
  line(out, "max_texture_passes", s.max_texture_passes, "cameras drawing into textures per picture");
  line(out, "max_instances_drawn", s.max_instances_drawn, "instanced matrices drawn per headless picture");
  return out;
}

}  // namespace rf::render
