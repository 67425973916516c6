#include "graphics.h"

namespace rf {

RenderTexturePtr Graphics::create_render_texture(int width, int height, int depth_bits) {
  return std::make_shared<RenderTexture>(next_texture_id_++, width, height, depth_bits, limits_.max_texture_side);
}

bool Graphics::draw_mesh_instanced(std::string_view mesh, int submesh, const Material& material,
                                   const Mat4* matrices, int count) {
  if (!matrices || count < 1 || count > limits_.max_instances_per_call ||
      matrices_.size() + static_cast<size_t>(count) > limits_.max_instances_per_frame) {
    ++refused_calls_;
    return false;
  }
  InstancedBatch& b = batches_.emplace_back();
  b.mesh.assign(mesh);
  b.submesh = submesh;
  b.material = material;
  b.first = matrices_.size();
  b.count = count;
  matrices_.insert(matrices_.end(), matrices, matrices + count);
  ++total_calls_;
  return true;
}

void Graphics::begin_frame() {
  batches_.clear();
  matrices_.clear();
}

}  // namespace rf
