#pragma once
// A picture a camera draws into instead of the screen, and that image controls can show.
// Whoever creates one owns it through a shared pointer; cameras and images hold shared pointers
// too, so nothing ever points at a freed texture. Back ends keep their storage (a framebuffer, a
// software canvas) by id() and re-create it when storage_version() has moved on.
#include <cstdint>
#include <memory>

namespace rf {

class RenderTexture {
 public:
  // Sides are clamped to [1, max_side]; depth bits are 0 (no depth buffer), 16, 24 or 32, anything
  // else reads as 16. Make them through Graphics::create_render_texture, which hands out the ids.
  RenderTexture(uint64_t id, int width, int height, int depth_bits, int max_side = 4096);

  uint64_t id() const { return id_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int depth_bits() const { return depth_bits_; }

  // Drops the back end's storage; the back end re-creates it (empty) at its next use.
  void release() { ++releases_; }
  int release_count() const { return releases_; }
  // Back ends compare this with the version they built their storage for.
  uint64_t storage_version() const { return static_cast<uint64_t>(releases_); }

 private:
  uint64_t id_;
  int width_, height_, depth_bits_;
  int releases_ = 0;
};

using RenderTexturePtr = std::shared_ptr<RenderTexture>;

}  // namespace rf
