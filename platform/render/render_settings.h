#pragma once
// Every tuning value and protective limit of the renderers, with safe defaults. Limits bound the
// memory and time one bad input (a huge picture, an endless label, a giant font size) can cost.
#include <cstddef>
#include <functional>
#include <string>

#include "draw_list.h"

#ifndef RF_CJK_FONT
#define RF_CJK_FONT "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
#endif
#ifndef RF_THAI_FONT
#define RF_THAI_FONT "/usr/share/fonts/truetype/tlwg/Loma.ttf"
#endif

namespace rf::render {

// Looks of the UI controls when the object carries no Sprite giving them a size (pixels).
struct UiStyle {
  // The screen the UI is laid out for; anchored objects (UiAnchor) keep their distance to their
  // edge of it on a screen of another shape.
  float layout_w = 1280, layout_h = 720;
  float button_w = 160, button_h = 40;
  float field_w = 200, field_h = 36;  // input fields and drop-down lists
  float slider_w = 200, slider_h = 20;
  float image_w = 100, image_h = 100;
  float label_w = 200, label_h = 40;
  float control_font_px = 18;  // text inside fields and drop-down lists
  float padding_px = 6;
  Rgba8 button{214, 218, 226, 255};
  Rgba8 button_disabled{140, 144, 152, 255};
  Rgba8 field{250, 250, 250, 255};
  Rgba8 border{40, 44, 56, 255};
  Rgba8 field_text{20, 20, 24, 255};
  Rgba8 track{90, 96, 110, 255};
  Rgba8 accent{70, 150, 235, 255};
  Rgba8 hover_border{255, 226, 130, 255};  // round a button under the pointer
  float hover_border_px = 2;
  float pressed_shade = 0.72f;             // a pressed button's colours, times this
  Rgba8 focus_border{70, 150, 235, 255};   // round the field that takes the keyboard
  const char* caret = "|";                 // after the text of that field
};

}  // namespace rf::render

namespace rf {
class CameraBase;
class Engine;
}  // namespace rf

namespace rf::render {

// Fills a texture pass for a camera that is not the 2D orthographic Camera (a perspective camera,
// say); `pass` comes sized to the texture and cleared to the camera's background. Return false
// to leave the camera out.
using TexturePassBuilder = std::function<bool(const Engine&, const CameraBase&, DrawList& pass)>;

struct RenderSettings {
  // Picture size without a main camera, or when its screen size is unusable.
  int default_width = 1280, default_height = 720;
  Rgba8 background{28, 32, 44, 255};
  // Where sprite pictures live; empty: "sprites" under the engine's content folder.
  std::string sprite_folder;
  // Thai code points come from the Thai font, everything else from the CJK font (which has Latin).
  // The system's fonts; the browser build names its own packed copies (RF_CJK_FONT, RF_THAI_FONT).
  std::string cjk_font = RF_CJK_FONT;
  std::string thai_font = RF_THAI_FONT;
  float thai_scale = 1.25f;  // the Thai font draws small for its line height
  float ring_inner = 0.75f;  // inner radius of the "ring" shape, as a fraction of the outer one
  UiStyle ui;
  TexturePassBuilder texture_pass_builder;  // none: such cameras get no pass

  // --- limits ---
  int max_side = 4096;                        // largest picture side, pixels (a 4096² picture is 64 MiB)
  int max_font_px = 256;                      // larger font sizes are drawn at this size
  size_t max_text_bytes = 4096;               // longer label texts are cut (at a character)
  size_t glyph_cache_entries = 4096;          // rendered glyphs kept; the cache restarts when full
  int max_picture_side = 4096;                // sprite pictures larger than this are refused
  size_t max_picture_file_bytes = 32u << 20;  // sprite files larger than this are refused
  size_t max_cached_sprites = 1024;           // sprite names kept resolved; the cache restarts when full
  size_t max_font_file_bytes = 64u << 20;     // font files larger than this are refused
  size_t max_texture_passes = 16;             // cameras drawing into textures, per picture; the rest are skipped
  size_t max_instances_drawn = 1u << 20;      // instanced matrices the software rasteriser draws per picture
};

// Lines "  name  default  meaning" for every limit, for a program's --help.
std::string render_limits_help(const RenderSettings& settings = {});

}  // namespace rf::render
