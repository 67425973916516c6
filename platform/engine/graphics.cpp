/*
 * Records instanced draws for the current frame and numbers new render textures. Both draw forms
 * pass `admit` before `record`, so a refused call leaves only a higher refusal count. The running
 * totals and texture ids carry on across frames.
 */
#include "graphics.h"

namespace rf {

RenderTexturePtr Graphics::create_render_texture(int width, int height, int depth_bits) {
  return std::make_shared<RenderTexture>(next_texture_id_++, width, height, depth_bits, limits_.max_texture_side);
}

bool Graphics::admit(const void* matrices, int count) {
  if (!matrices || count < 1 || count > limits_.max_instances_per_call ||
      instances_ + static_cast<size_t>(count) > limits_.max_instances_per_frame) {
    ++refused_calls_;
    return false;
  }
  return true;
}

// The reference holds only until the next batch is added; callers use it at once to set where the
// matrices are.
InstancedBatch& Graphics::record(std::string_view mesh, int submesh, const Material& material, int count) {
  InstancedBatch& b = batches_.emplace_back();
  b.mesh.assign(mesh);
  b.submesh = submesh;
  b.material = material;
  b.count = count;
  instances_ += static_cast<size_t>(count);
  ++total_calls_;
  return b;
}

bool Graphics::draw_mesh_instanced(std::string_view mesh, int submesh, const Material& material,
                                   const Mat4* matrices, int count) {
  if (!admit(matrices, count)) return false;
  InstancedBatch& b = record(mesh, submesh, material, count);
  b.first = matrices_.size();
  matrices_.insert(matrices_.end(), matrices, matrices + count);
  return true;
}

bool Graphics::draw_mesh_instanced(std::string_view mesh, int submesh, const Material& material, MatrixBlock block,
                                   size_t first, int count) {
  // Subtracting avoids overflow in first + count. With 10 matrices and `first` 8, a count of 2
  // passes and 3 is refused.
  if (block && (first > block->size() || static_cast<size_t>(count) > block->size() - first)) {
    ++refused_calls_;
    return false;
  }
  if (!admit(block.get(), count)) return false;
  InstancedBatch& b = record(mesh, submesh, material, count);
  b.first = first;
  b.block = std::move(block);
  return true;
}

void Graphics::begin_frame() {
  // Also drops the shares held on callers' blocks.
  batches_.clear();
  matrices_.clear();
  instances_ = 0;
}

}  // namespace rf
