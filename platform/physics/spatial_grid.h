#pragma once
// The broad phase: which colliders may touch, and which lie near a ray. A uniform grid of square
// cells, hashed into a fixed number of buckets so that the plane needs no bounds. A collider is
// listed in every cell its bounds touch; one touching more than max_cells cells goes on a short
// list that every query visits instead. Moving a collider costs nothing until it changes cells.
// Ids are the caller's dense slot numbers.
#include <box2d/b2_collision.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rf::phys {

// Out-of-range values fall back to the defaults (cell_size) or to 1.
struct SpatialGridSettings {
  float cell_size = 4;       // units; about the size of the larger common colliders
  int max_cells = 64;        // colliders over more cells are listed apart
  int buckets = 8192;        // rounded up to a power of two
  int max_ray_cells = 4096;  // a ray looks no farther than this many cells
  int max_query_cells = 4096;  // an area query over more cells visits every listed id instead
};

class SpatialGrid {
 public:
  explicit SpatialGrid(SpatialGridSettings settings);

  // Lists the id with these bounds, or moves it there.
  void place(uint32_t id, const b2AABB& bounds);
  void remove(uint32_t id);
  bool listed(uint32_t id) const { return id < entries_.size() && entries_[id].listed; }

  // Calls f(a, b) once for every pair of listed ids whose cells meet (a < b).
  template <class F>
  void for_each_pair(F&& f) const;

  // Walks the cells along p1 -> p2 from p1 on; calls f(id, t) for each listed id in them, where t
  // is the fraction of the segment at which its cell is entered (0 for the long-list ids). An id
  // may come more than once. Stops when f returns false.
  template <class F>
  void for_each_along(b2Vec2 p1, b2Vec2 p2, F&& f) const;

  // Calls f(id) for each listed id whose cells meet `bounds`. An id may come more than once.
  template <class F>
  void for_each_in(const b2AABB& bounds, F&& f) const;

 private:
  struct Range {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool has(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    friend bool operator==(const Range&, const Range&) = default;
  };
  struct Entry {
    Range range;
    bool listed = false;
    bool wide = false;  // on the long list
    uint32_t at = 0;    // position in narrow_ or wide_
  };

  // Clamped so that no setting can overflow a cell number.
  int cell_of(float v) const { return static_cast<int>(std::clamp(std::floor(v * inverse_cell_), -1e9f, 1e9f)); }
  Range range_of(const b2AABB& bounds) const;
  bool is_wide(const Range& r) const;
  std::vector<uint32_t>& bucket(int x, int y) { return buckets_[hash(x, y)]; }
  const std::vector<uint32_t>& bucket(int x, int y) const { return buckets_[hash(x, y)]; }
  size_t hash(int x, int y) const {
    return ((static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u)) & mask_;
  }
  void link(uint32_t id, const Range& r);
  void unlink(uint32_t id, const Range& r);
  void list_in(std::vector<uint32_t>& list, uint32_t id);
  void unlist_from(std::vector<uint32_t>& list, uint32_t id);
  template <class F>
  bool visit_cell(int x, int y, float t, F& f) const;

  SpatialGridSettings settings_;
  float inverse_cell_;
  size_t mask_;
  std::vector<std::vector<uint32_t>> buckets_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> wide_;
  std::vector<uint32_t> narrow_;  // listed ids that are not wide, in no order
};

template <class F>
void SpatialGrid::for_each_pair(F&& f) const {
  for (uint32_t a : narrow_) {
    const Range& ra = entries_[a].range;
    for (int y = ra.y0; y <= ra.y1; ++y)
      for (int x = ra.x0; x <= ra.x1; ++x)
        for (uint32_t b : bucket(x, y)) {
          if (b <= a) continue;
          const Range& rb = entries_[b].range;
          // Other cells share the bucket; and a pair over several common cells is taken in the
          // lowest one only.
          if (!rb.has(x, y) || x != std::max(ra.x0, rb.x0) || y != std::max(ra.y0, rb.y0)) continue;
          f(a, b);
        }
  }
  for (uint32_t w : wide_) {
    for (uint32_t other : narrow_) f(std::min(w, other), std::max(w, other));
    for (uint32_t other : wide_)
      if (other > w) f(w, other);
  }
}

template <class F>
bool SpatialGrid::visit_cell(int x, int y, float t, F& f) const {
  for (uint32_t id : bucket(x, y))
    if (entries_[id].range.has(x, y) && !f(id, t)) return false;
  return true;
}

template <class F>
void SpatialGrid::for_each_along(b2Vec2 p1, b2Vec2 p2, F&& f) const {
  for (uint32_t id : wide_)
    if (!f(id, 0.0f)) return;
  // Grid traversal (Amanatides and Woo): step into whichever neighbour the segment reaches first.
  int x = cell_of(p1.x), y = cell_of(p1.y);
  const int end_x = cell_of(p2.x), end_y = cell_of(p2.y);
  const b2Vec2 d = p2 - p1;
  const int step_x = d.x > 0 ? 1 : (d.x < 0 ? -1 : 0);
  const int step_y = d.y > 0 ? 1 : (d.y < 0 ? -1 : 0);
  const float cell = settings_.cell_size;
  const float inf = INFINITY;
  float next_x = step_x ? ((static_cast<float>(x) + (step_x > 0)) * cell - p1.x) / d.x : inf;
  float next_y = step_y ? ((static_cast<float>(y) + (step_y > 0)) * cell - p1.y) / d.y : inf;
  const float delta_x = step_x ? cell / std::fabs(d.x) : inf;
  const float delta_y = step_y ? cell / std::fabs(d.y) : inf;
  float t = 0;
  for (int n = 0; n < settings_.max_ray_cells; ++n) {
    if (!visit_cell(x, y, t, f)) return;
    if ((x == end_x && y == end_y) || std::fmin(next_x, next_y) > 1) return;
    if (next_x < next_y) {
      t = next_x;
      x += step_x;
      next_x += delta_x;
    } else {
      t = next_y;
      y += step_y;
      next_y += delta_y;
    }
  }
}

template <class F>
void SpatialGrid::for_each_in(const b2AABB& bounds, F&& f) const {
  for (uint32_t id : wide_) f(id);
  const Range r = range_of(bounds);
  const int64_t cells = (int64_t(r.x1) - r.x0 + 1) * (int64_t(r.y1) - r.y0 + 1);
  if (cells > settings_.max_query_cells) {
    // A huge area: walking the listed ids is cheaper than walking its cells.
    for (uint32_t id : narrow_) f(id);
    return;
  }
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      for (uint32_t id : bucket(x, y))
        if (entries_[id].range.has(x, y)) f(id);
}

}  // namespace rf::phys
