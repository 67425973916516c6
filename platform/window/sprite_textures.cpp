#include "sprite_textures.h"

#include "gl_api.h"

#include "gl_units.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace rf::window {
namespace {

// The picture premultiplied, with a one-texel border repeating its edge.
std::vector<render::Rgba8> bordered(const render::Picture& p) {
  const int w = p.width + 2, h = p.height + 2;
  std::vector<render::Rgba8> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Clamping maps the border onto the nearest edge texel: for width 4, x runs 0 to 5 and reads
      // columns 0, 0, 1, 2, 3, 3.
      render::Rgba8 c = p.at(std::clamp(x - 1, 0, p.width - 1), std::clamp(y - 1, 0, p.height - 1));
      // Adding 127 before dividing rounds to nearest: red 200 at alpha 128 gives 25727 / 255 =
      // 100. Alpha itself stays unchanged.
      c.r = static_cast<uint8_t>((c.r * c.a + 127) / 255);
      c.g = static_cast<uint8_t>((c.g * c.a + 127) / 255);
      c.b = static_cast<uint8_t>((c.b * c.a + 127) / 255);
      out[static_cast<size_t>(y) * w + x] = c;
    }
  return out;
}

}  // namespace

SpriteTextures::SpriteTextures(render::SpriteLibrary& library, SpriteTextureSettings settings)
    : library_(library), settings_(settings) {}

SpriteTextures::~SpriteTextures() {
  for (const Page& p : pages_) glDeleteTextures(1, &p.texture);
  if (!own_.empty()) glDeleteTextures(static_cast<GLsizei>(own_.size()), own_.data());
}

void SpriteTextures::preload() {
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(library_.folder(), ec)) {
    if (entry.path().extension() == ".png") names.push_back(entry.path().stem().string());
    // Half the table stays free for names first met later; with 1024 names, preloading stops at
    // 512.
    if (names.size() >= settings_.max_names / 2) break;
  }
  // Directory order is unspecified, so sorting keeps the upload order, and with it the page
  // layout, the same between runs.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) get(n);
}

unsigned SpriteTextures::make_texture(int w, int h) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, t);
  // The default minifying filter expects mipmaps, and with only level 0 present the texture would
  // be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  return t;
}

SpriteTexture SpriteTextures::upload(const render::Picture& p) {
  SpriteTexture out;
  if (p.width <= 0 || p.height <= 0 || p.pixels.size() != static_cast<size_t>(p.width) * p.height) return out;
  const std::vector<render::Rgba8> texels = bordered(p);
  const int w = p.width + 2, h = p.height + 2;
  int x = 0, y = 0, side_w = w, side_h = h;
  unsigned texture = 0;
  const bool small = std::max(p.width, p.height) <= settings_.own_texture_above;
  if (small) {
    for (Page& page : pages_)
      if (page.packer.place(w, h, x, y)) {
        texture = page.texture;
        break;
      }
    if (!texture && static_cast<int>(pages_.size()) < settings_.max_pages) {
      pages_.push_back({make_texture(settings_.page_side, settings_.page_side), AtlasPacker(settings_.page_side)});
      if (pages_.back().packer.place(w, h, x, y)) texture = pages_.back().texture;
    }
    // Coordinates are fractions of the whole texture, so a paged picture divides by the page side:
    // 64 wide at x = 66 on a 1024 page spans 67/1024 to 131/1024.
    if (texture) side_w = side_h = settings_.page_side;
  }
  if (!texture) {
    // At the limit the picture borrows the placeholder's texture, while get() still stamps its own
    // kind and shape.
    if (own_.size() >= settings_.max_own_textures) return placeholder_;
    texture = make_texture(w, h);
    own_.push_back(texture);
    x = y = 0;
  }
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  out.texture = texture;
  out.u0 = static_cast<float>(x + 1) / static_cast<float>(side_w);
  out.v0 = static_cast<float>(y + 1) / static_cast<float>(side_h);
  out.u1 = static_cast<float>(x + 1 + p.width) / static_cast<float>(side_w);
  out.v1 = static_cast<float>(y + 1 + p.height) / static_cast<float>(side_h);
  return out;
}

// The returned reference lasts until a later miss finds the table full and clears it, so callers
// should not keep it across calls.
const SpriteTexture& SpriteTextures::get(const std::string& name) {
  if (auto it = names_.find(name); it != names_.end()) return it->second;
  // Restarting the table forgets names, not textures: a name seen again is uploaded again, so
  // only a flood of distinct names costs texture memory, and that is bounded by the pages.
  if (names_.size() >= settings_.max_names) names_.clear();
  const render::SpriteLook look = library_.look(name);
  SpriteTexture t;
  if (look.kind == render::SpriteLook::Kind::placeholder && look.picture) {
    if (!placeholder_.texture) placeholder_ = upload(*look.picture);
    t = placeholder_;
  } else if (look.kind == render::SpriteLook::Kind::picture && look.picture) {
    t = upload(*look.picture);
  }
  t.kind = look.kind;
  t.shape = look.shape;
  return names_.emplace(name, t).first->second;
}

}  // namespace rf::window
