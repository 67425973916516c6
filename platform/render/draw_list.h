#pragma once
// What a picture of the scene consists of, independent of any back end: an ordered list of
// commands in raster pixels (origin top-left, y down), world layer first, then the UI layer.
// Back ends (the software rasteriser, the OpenGL window) draw the commands in order.
//
// Pictures drawn by cameras into render textures come as texture passes: each pass is a draw
// list of its own, at the texture's size, to be drawn before the list that holds it; a
// TextureViewCommand then shows the texture's picture in a box.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/geometry.h"
#include "platform/engine/render_texture.h"

namespace rf::render {

struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(Rgba8, Rgba8) = default;
};

struct Point {
  float x = 0, y = 0;
};

// An axis-aligned box in raster pixels; x0 <= x1 and y0 <= y1 when not empty.
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

// A rotated rectangle in raster pixels. `axis_x` and `axis_y` are unit vectors: the sprite's
// local +x (right) and local +y (up on screen, so usually negative raster y).
struct Quad {
  Point centre;
  Point axis_x{1, 0};
  Point axis_y{0, -1};
  float half_w = 0, half_h = 0;
};

// A named sprite (a picture under content/sprites or a built-in shape), tinted.
// `fill` keeps the left fraction of the quad (image fill amount), 0..1.
struct SpriteCommand {
  Quad quad;
  std::string sprite;
  Rgba8 tint;
  float fill = 1;
};

// A plain box with an optional border, for UI frames.
struct BoxCommand {
  Box box;
  Rgba8 fill;
  Rgba8 border{0, 0, 0, 0};
  float border_px = 0;
};

enum class TextAlign { centre, left };

// One or more lines of UTF-8 text, vertically centred in `box`. With `clip` nothing is drawn
// outside the box.
struct TextCommand {
  Box box;
  std::string text;
  float font_px = 22;
  Rgba8 color;
  TextAlign align = TextAlign::centre;
  bool clip = false;
};

// How world coordinates become raster pixels in the list that holds a command:
// raster = (world.x * scale + offset_x, offset_y - world.y * scale). z is ignored.
struct WorldToRaster {
  float scale = 0;  // pixels per world unit
  float offset_x = 0, offset_y = 0;
  Point apply(float x, float y) const { return {x * scale + offset_x, offset_y - y * scale}; }
};

// A UI-layer box showing a render texture's picture, tinted. `pass` indexes the holding list's
// texture_passes (-1 when no camera drew into the texture this time: back ends show whatever
// the texture's storage holds, the headless one nothing).
struct TextureViewCommand {
  Box box;
  uint64_t texture_id = 0;
  int pass = -1;
  Rgba8 tint;
};

// A world-layer instanced batch: the mesh drawn with the material once per world matrix. The
// matrices point into the engine's graphics record (Graphics::matrices), valid until the engine
// starts its next frame; draw the list before that. When the call handed over a block, the
// command shares it (`block`), and its matrices stay valid as long as the command.
struct InstancedCommand {
  std::string mesh;
  int submesh = 0;
  std::string sprite;  // the material's sprite
  Rgba8 tint;          // the material's colour
  std::span<const Mat4> matrices;
  WorldToRaster view;
  std::shared_ptr<const std::vector<Mat4>> block;
};

using DrawCommand = std::variant<SpriteCommand, BoxCommand, TextCommand, TextureViewCommand, InstancedCommand>;

struct TexturePass;

// A solid box seen through a 3D camera (the dice board). `model` takes the cube from -1 to 1 on
// each axis into the world (pose times half extents); `view_projection` takes the world into
// OpenGL clip space. Faces in the order +x, -x, +y, -y, +z, -z, each with a colour and a number
// of die pips (0 for none). Column-major matrices, so a GL back end uses them as they are.
struct SolidCommand {
  std::array<float, 16> model{};
  std::array<float, 16> view_projection{};
  std::array<Rgba8, 6> faces{};
  std::array<uint8_t, 6> pips{};
  Rgba8 pip;
  float depth = 0;  // the centre's distance from the camera
};

// An outline round what one texture pass drew (OutlineSystem): the pass's cover (its alpha)
// blurred by a Gaussian reaching `radius` pass pixels, times `strength`, kept outside the cover
// itself, in `color`, the pass's picture stretched over `box`. Drawn after the world layer, before
// the UI.
struct OutlineCommand {
  int pass = -1;  // index into the holding list's texture_passes
  Box box;        // where the pass's picture lands, in the holding list's pixels
  Box reach;      // the pass pixels the outline may touch (the cover grown by the radius); none beyond
  Rgba8 color;
  float radius = 0;
  float strength = 1;
};

struct DrawList {
  int width = 0, height = 0;  // pixels
  Rgba8 background;
  std::vector<DrawCommand> commands;  // in drawing order
  size_t world_count = 0;             // the first world_count commands are the world layer
  std::vector<TexturePass> texture_passes;  // drawn before `commands`, in order
  // Seen through the list's 3D camera, drawn before the commands, far to near, depth-tested
  // where the back end can.
  std::vector<SolidCommand> solids;
  std::vector<OutlineCommand> outlines;  // drawn after the first world_count commands, in order
};

// What one camera drew into one render texture: a world layer at the texture's size.
struct TexturePass {
  std::shared_ptr<const RenderTexture> texture;  // kept alive while the list exists
  DrawList list;
};

}  // namespace rf::render
