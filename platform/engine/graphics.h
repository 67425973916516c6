#pragma once
// The engine's drawing services that the game calls directly (engine.graphics()):
//   - render textures, made here so each gets an id back ends can key their storage by;
//   - instanced mesh drawing: one mesh, one material, many matrices per call. Calls are recorded
//     for the current frame (the record is cleared when the next frame begins), so back ends draw
//     them after the frame, screenshots between frames see them, and tests and benches count them.
//
// Meshes are named: "quad" is the unit square in the xy plane, centred on the origin (side 1);
// a back end draws a name it does not know as that quad. A material is a sprite (picture name or
// built-in shape, as on Sprite) tinted by a colour.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "render_texture.h"
#include "sprite.h"

namespace rf {

struct Material {
  std::string sprite = "square";
  Color color;
};

// Protective limits of the drawing services.
struct GraphicsLimits {
  int max_instances_per_call = 1023;        // larger calls are refused whole
  size_t max_instances_per_frame = 1u << 20;  // calls past this in one frame are refused (64 MiB of matrices)
  int max_texture_side = 4096;              // render texture sides are clamped to this
};

// A block of matrices a caller fills and hands over without a copy; the frame record shares it
// until the next frame begins, so the caller may reuse it then (see use_count()).
using MatrixBlock = std::shared_ptr<const std::vector<Mat4>>;

// One recorded instanced call. Its matrices are Graphics::matrices(batch): [first, first + count)
// of `block` when the call handed one over, else of the record's own copy.
struct InstancedBatch {
  std::string mesh;
  int submesh = 0;
  Material material;
  size_t first = 0;
  int count = 0;
  MatrixBlock block;
};

class Graphics {
 public:
  explicit Graphics(GraphicsLimits limits = {}) : limits_(limits) {}

  RenderTexturePtr create_render_texture(int width, int height, int depth_bits);

  // Records one instanced draw of `mesh` (submesh `submesh`) with `material` at `count` world
  // matrices. Refused (false, counted in refused_calls) for a null array, a count below 1 or above
  // the per-call limit, or when the frame's instance budget is spent.
  bool draw_mesh_instanced(std::string_view mesh, int submesh, const Material& material, const Mat4* matrices,
                           int count);
  // The same without copying: matrices [first, first + count) of `block`, which the record shares
  // for the frame. Also refused when the range lies outside the block.
  bool draw_mesh_instanced(std::string_view mesh, int submesh, const Material& material, MatrixBlock block,
                           size_t first, int count);

  // What the current frame recorded (the previous frame's, between frames).
  const std::vector<InstancedBatch>& instanced_batches() const { return batches_; }
  std::span<const Mat4> matrices(const InstancedBatch& b) const {
    const std::vector<Mat4>& from = b.block ? *b.block : matrices_;
    return {from.data() + b.first, static_cast<size_t>(b.count)};
  }
  // The matrices copied in by the first form of draw_mesh_instanced.
  const std::vector<Mat4>& matrices() const { return matrices_; }
  size_t instances_this_frame() const { return instances_; }
  // Accepted calls since the engine started, and refused ones.
  uint64_t total_calls() const { return total_calls_; }
  uint64_t refused_calls() const { return refused_calls_; }

  // The engine calls this as a frame begins. Storage is kept, so steady frames allocate nothing.
  void begin_frame();

  const GraphicsLimits& limits() const { return limits_; }

 private:
  GraphicsLimits limits_;
  uint64_t next_texture_id_ = 1;
  std::vector<InstancedBatch> batches_;
  bool admit(const void* matrices, int count);
  InstancedBatch& record(std::string_view mesh, int submesh, const Material& material, int count);

  std::vector<Mat4> matrices_;
  size_t instances_ = 0;
  uint64_t total_calls_ = 0, refused_calls_ = 0;
};

}  // namespace rf
