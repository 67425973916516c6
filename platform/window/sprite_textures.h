#pragma once
// The sprite pictures on the GPU: each picture is uploaded once, on atlas pages shared by the
// small ones (so a frame of many different sprites stays one draw call) and a texture of its own
// for a large one. Pictures are stored premultiplied with a one-texel border copied from the edge,
// so linear filtering neither darkens nor bleeds.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "atlas_packer.h"
#include "platform/render/sprite_library.h"

namespace rf::window {

struct SpriteTexture {
  render::SpriteLook::Kind kind = render::SpriteLook::Kind::placeholder;
  render::Shape shape = render::Shape::square;
  unsigned texture = 0;          // for pictures and placeholders
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

struct SpriteTextureSettings {
  int page_side = 1024;
  int max_pages = 8;            // then pictures fall back to their own textures
  int own_texture_above = 256;  // pictures with a side larger than this get their own texture
  size_t max_names = 1024;      // names kept resolved; the table restarts when full
  size_t max_own_textures = 64; // large pictures past this are drawn as the placeholder
};

class SpriteTextures {
 public:
  SpriteTextures(render::SpriteLibrary& library, SpriteTextureSettings settings = {});
  ~SpriteTextures();
  SpriteTextures(const SpriteTextures&) = delete;
  SpriteTextures& operator=(const SpriteTextures&) = delete;

  // Resolves and uploads every picture in the library's folder, so frames read no files.
  void preload();
  const SpriteTexture& get(const std::string& name);
  size_t texture_count() const { return pages_.size() + own_.size(); }

 private:
  SpriteTexture upload(const render::Picture& picture);
  unsigned make_texture(int w, int h);

  render::SpriteLibrary& library_;
  SpriteTextureSettings settings_;
  struct Page {
    unsigned texture;
    AtlasPacker packer;
  };
  std::vector<Page> pages_;
  std::vector<unsigned> own_;
  std::unordered_map<std::string, SpriteTexture> names_;
  SpriteTexture placeholder_;
};

}  // namespace rf::window
