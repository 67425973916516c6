#include "render_targets.h"

#include "gl_api.h"

#include "gl_units.h"

#include <algorithm>

namespace rf::window {

RenderTargets::~RenderTargets() {
  for (auto& [id, t] : targets_) destroy(t);
}

// Zeroing the names makes a second call harmless, and acquire relies on that for fresh, empty
// slots.
void RenderTargets::destroy(Target& t) {
  if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
  if (t.texture) glDeleteTextures(1, &t.texture);
  if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  t.framebuffer = t.texture = t.depth = 0;
}

RenderTargets::Target* RenderTargets::acquire(const std::shared_ptr<const RenderTexture>& rt) {
  if (!rt) return nullptr;
  auto it = targets_.find(rt->id());
  if (it != targets_.end() && it->second.version == rt->storage_version() && it->second.width == rt->width() &&
      it->second.height == rt->height()) {
    it->second.used = frame_;
    return &it->second;
  }
  if (it == targets_.end() && targets_.size() >= max_targets_) {
    auto oldest = std::min_element(targets_.begin(), targets_.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    destroy(oldest->second);
    targets_.erase(oldest);
  }
  Target& t = targets_[rt->id()];
  destroy(t);  // a released texture starts again from nothing
  t.width = rt->width();
  t.height = rt->height();
  t.version = rt->storage_version();
  t.used = frame_;
  t.owner = rt;
  t.texture = make_target_texture(GL_RGBA8, GL_RGBA, t.width, t.height);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  if (rt->depth_bits() > 0) {
    const GLenum format = rt->depth_bits() >= 32 ? GL_DEPTH_COMPONENT32F
                          : rt->depth_bits() >= 24 ? GL_DEPTH_COMPONENT24
                                                   : GL_DEPTH_COMPONENT16;
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, format, t.width, t.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // A new texture's storage starts empty: transparent.
  if (complete) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    destroy(t);
    targets_.erase(rt->id());
    return nullptr;
  }
  return &t;
}

const RenderTargets::Target* RenderTargets::find(uint64_t id) const {
  auto it = targets_.find(id);
  return it == targets_.end() ? nullptr : &it->second;
}

void RenderTargets::end_frame() {
  ++frame_;
  for (auto it = targets_.begin(); it != targets_.end();) {
    // The owner reference does not keep the render texture alive, so expiry shows that nobody
    // holds it any more.
    if (it->second.owner.expired()) {
      destroy(it->second);
      // erase returns the next entry; advancing the erased iterator would be invalid.
      it = targets_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace rf::window
