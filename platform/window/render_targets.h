#pragma once
// The GPU storage of render textures: a framebuffer with a colour texture (and a depth buffer
// when the texture asks for one) per texture id, re-created empty when the texture was released
// (its storage version moved on) and dropped once the texture itself is gone. Bounded: past
// `max_targets` the least recently used storage gives way.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/engine/render_texture.h"

namespace rf::window {

class RenderTargets {
 public:
  struct Target {
    unsigned framebuffer = 0, texture = 0, depth = 0;
    int width = 0, height = 0;
    uint64_t version = 0;
    uint64_t used = 0;  // frame last used
    std::weak_ptr<const RenderTexture> owner;
  };

  explicit RenderTargets(size_t max_targets = 32) : max_targets_(max_targets) {}
  ~RenderTargets();
  RenderTargets(const RenderTargets&) = delete;
  RenderTargets& operator=(const RenderTargets&) = delete;

  // The storage for drawing into `texture` this frame (made or re-made as needed); nullptr when
  // the GL refuses a framebuffer of that size.
  Target* acquire(const std::shared_ptr<const RenderTexture>& texture);
  // Existing storage by id (what an image shows when no camera drew into it this frame).
  const Target* find(uint64_t id) const;
  // Once per frame: forget storage whose texture no longer exists.
  void end_frame();
  size_t size() const { return targets_.size(); }

 private:
  void destroy(Target& t);

  size_t max_targets_;
  uint64_t frame_ = 0;
  std::unordered_map<uint64_t, Target> targets_;
};

}  // namespace rf::window
