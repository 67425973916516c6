/*
 * Keeps each collider's cell range and lists its id in the hashed buckets of those cells. An id is
 * on the narrow list and in buckets, or on the wide list and in none. The stored range must stay
 * the one that was linked, because remove() walks it again to find the buckets.
 */
#include "spatial_grid.h"

#include <algorithm>
#include <cmath>

namespace rf::phys {

namespace {

SpatialGridSettings sane(SpatialGridSettings s) {
  if (!std::isfinite(s.cell_size) || s.cell_size <= 0) s.cell_size = SpatialGridSettings{}.cell_size;
  s.max_cells = std::max(s.max_cells, 1);
  s.buckets = std::clamp(s.buckets, 1, 1 << 24);
  s.max_ray_cells = std::max(s.max_ray_cells, 1);
  s.max_query_cells = std::max(s.max_query_cells, 1);
  return s;
}

}  // namespace

SpatialGrid::SpatialGrid(SpatialGridSettings settings)
    : settings_(sane(settings)), inverse_cell_(1.0f / settings_.cell_size) {
  // A power of two lets hash() pick a bucket with a mask: 5000 buckets become 8192, with mask
  // 8191.
  size_t count = 1;
  while (count < static_cast<size_t>(settings_.buckets)) count *= 2;
  mask_ = count - 1;
  buckets_.resize(count);
}

SpatialGrid::Range SpatialGrid::range_of(const b2AABB& bounds) const {
  return {cell_of(bounds.lowerBound.x), cell_of(bounds.lowerBound.y), cell_of(bounds.upperBound.x),
          cell_of(bounds.upperBound.y)};
}

bool SpatialGrid::is_wide(const Range& r) const {
  // Cell numbers reach a billion either way, so the product needs 64 bits. With the default
  // settings, 8 by 8 cells is 64 and stays narrow, while 9 by 8 is 72 and goes wide.
  const int64_t cells = (int64_t(r.x1) - r.x0 + 1) * (int64_t(r.y1) - r.y0 + 1);
  return cells > settings_.max_cells;
}

void SpatialGrid::link(uint32_t id, const Range& r) {
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      // Two of its cells may share a bucket; listed twice, its pairs would be found twice.
      std::vector<uint32_t>& b = bucket(x, y);
      if (std::find(b.begin(), b.end(), id) == b.end()) b.push_back(id);
    }
}

void SpatialGrid::unlink(uint32_t id, const Range& r) {
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      std::vector<uint32_t>& b = bucket(x, y);
      auto it = std::find(b.begin(), b.end(), id);
      // Two cells of the range can share a bucket, and the first visit has already taken the id
      // out.
      if (it == b.end()) continue;
      *it = b.back();
      b.pop_back();
    }
}

void SpatialGrid::list_in(std::vector<uint32_t>& list, uint32_t id) {
  entries_[id].at = static_cast<uint32_t>(list.size());
  list.push_back(id);
}

void SpatialGrid::unlist_from(std::vector<uint32_t>& list, uint32_t id) {
  const uint32_t at = entries_[id].at;
  // The last id fills the gap and its stored position is corrected, so removal needs no search.
  list[at] = list.back();
  entries_[list[at]].at = at;
  list.pop_back();
}

void SpatialGrid::place(uint32_t id, const b2AABB& bounds) {
  if (id >= entries_.size()) entries_.resize(id + 1);
  Entry& e = entries_[id];
  const Range r = range_of(bounds);
  if (e.listed && r == e.range) return;
  const bool wide = is_wide(r);
  // Must run before the new range and wide flag are stored, since it reads the old ones.
  if (e.listed) remove(id);
  e.range = r;
  e.listed = true;
  e.wide = wide;
  if (wide) {
    list_in(wide_, id);
  } else {
    list_in(narrow_, id);
    link(id, r);
  }
}

void SpatialGrid::remove(uint32_t id) {
  if (!listed(id)) return;
  Entry& e = entries_[id];
  if (e.wide) {
    unlist_from(wide_, id);
  } else {
    unlist_from(narrow_, id);
    unlink(id, e.range);
  }
  e.listed = false;
}

}  // namespace rf::phys
