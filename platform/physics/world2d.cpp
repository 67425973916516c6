#include "world2d.h"

#include <algorithm>
#include <cmath>

#include "ray_collector.h"

namespace rf::phys {
namespace {

bool finite(float v) { return std::isfinite(v); }

std::string shape_problem(const BodyDef& def, float max_size) {
  const bool box = def.shape == ShapeKind::box;
  const float a = box ? def.half_width : def.radius;
  const float b = box ? def.half_height : def.radius;
  // NaN fails every comparison, so the size limits alone would let it through; the finite tests
  // catch it.
  if (!finite(a) || !finite(b) || a <= 0 || b <= 0 || a > max_size || b > max_size)
    return box ? "box half extents must be above 0 and at most max_coordinate"
               : "circle radius must be above 0 and at most max_coordinate";
  if (!finite(def.offset_x) || !finite(def.offset_y) || std::fabs(def.offset_x) > max_size ||
      std::fabs(def.offset_y) > max_size)
    return "collider offset must be finite and within max_coordinate";
  return {};
}

std::string def_problem(const BodyDef& def, float max_coordinate) {
  if (!finite(def.x) || !finite(def.y) || std::fabs(def.x) > max_coordinate || std::fabs(def.y) > max_coordinate)
    return "position must be finite and within max_coordinate";
  if (!finite(def.angle)) return "angle must be finite";
  if (def.layer < 0 || def.layer >= LayerMatrix::kMaxLayers) return "layer must be 0..31";
  return shape_problem(def, max_coordinate);
}

}  // namespace

World2D::World2D(LayerMatrix layers, World2DSettings settings)
    : layers_(std::move(layers)), settings_(settings), grid_(settings.grid) {}

World2D::~World2D() = default;

World2D::Slot* World2D::slot(BodyId id) {
  return const_cast<Slot*>(static_cast<const World2D*>(this)->slot(id));
}

const World2D::Slot* World2D::slot(BodyId id) const {
  if (id.index >= slots_.size()) return nullptr;
  const Slot& s = slots_[id.index];
  return s.alive && s.generation == id.generation ? &s : nullptr;
}

uint32_t World2D::take_slot() {
  if (free_.empty()) {
    slots_.emplace_back();
    return static_cast<uint32_t>(slots_.size() - 1);
  }
  const uint32_t index = free_.back();
  free_.pop_back();
  return index;
}

bool World2D::inside(float value) const { return finite(value) && std::fabs(value) <= settings_.max_coordinate; }

// Puts the body in the grid and flags it, so that its overlaps count as new at the next step. The
// flag also keeps the slot from being listed twice when a body is enabled repeatedly between
// steps.
void World2D::restart(uint32_t index) {
  Slot& s = slots_[index];
  grid_.place(index, s.shape.bounds());
  if (!s.restarted) restarted_.push_back(index);
  s.restarted = true;
}

BodyId World2D::create_body(const BodyDef& def, std::string* error) {
  std::string problem = def_problem(def, settings_.max_coordinate);
  // A negative max_bodies counts as 0; cast directly to size_t it would become a huge limit.
  if (problem.empty() && live_ >= static_cast<size_t>(std::max(settings_.max_bodies, 0)))
    problem = "max_bodies (" + std::to_string(settings_.max_bodies) + ") bodies are live";
  if (!problem.empty()) {
    if (error) *error = "body refused: " + problem;
    return {};
  }
  // Taken before the reference below, because growing slots_ can move every slot. A reused slot
  // still holds the previous body's values, so all are set again except the generation, which must
  // carry on, and the restarted flag, which restart() handles.
  const uint32_t index = take_slot();
  Slot& s = slots_[index];
  s.shape = PlacedShape(def);
  s.user_data = def.user_data;
  s.velocity = {};
  s.type = def.type;
  s.layer = def.layer;
  s.trigger = def.is_trigger;
  s.alive = true;
  s.enabled = def.enabled;
  if (s.enabled) restart(index);
  ++live_;
  return id_of(index);
}

void World2D::destroy_body(BodyId id) {
  Slot* s = slot(id);
  if (!s) return;
  grid_.remove(id.index);
  s->alive = false;
  // Makes every id handed out for this body stale before the slot is used again.
  ++s->generation;
  free_.push_back(id.index);
  --live_;
}

bool World2D::set_transform(BodyId id, float x, float y, float angle) {
  Slot* s = slot(id);
  if (!s || !inside(x) || !inside(y) || !finite(angle)) return false;
  s->shape.place(x, y, angle);
  // A disabled body must stay out of the grid; restart() lists it at its current position when it
  // is enabled.
  if (s->enabled) grid_.place(id.index, s->shape.bounds());
  return true;
}

bool World2D::set_velocity(BodyId id, float vx, float vy) {
  Slot* s = slot(id);
  if (!s || s->type == BodyType::fixed || !finite(vx) || !finite(vy)) return false;
  s->velocity = {vx, vy};
  return true;
}

bool World2D::set_enabled(BodyId id, bool on) {
  Slot* s = slot(id);
  if (!s) return false;
  // Enabling an enabled body must not restart it, or its present overlaps would be reported again.
  if (on == s->enabled) return true;
  s->enabled = on;
  if (on)
    restart(id.index);
  else
    grid_.remove(id.index);
  return true;
}

bool World2D::set_layer(BodyId id, int layer) {
  Slot* s = slot(id);
  if (!s || layer < 0 || layer >= LayerMatrix::kMaxLayers) return false;
  // The grid knows nothing of layers, so no relisting is needed: touching() and the queries read
  // the layer each time.
  s->layer = layer;
  return true;
}

Transform2D World2D::transform(BodyId id) const {
  const Slot* s = slot(id);
  return s ? Transform2D{s->shape.x(), s->shape.y(), s->shape.angle()} : Transform2D{};
}

Velocity2D World2D::velocity(BodyId id) const {
  const Slot* s = slot(id);
  return s ? s->velocity : Velocity2D{};
}

bool World2D::enabled(BodyId id) const {
  const Slot* s = slot(id);
  return s && s->enabled;
}

int World2D::layer(BodyId id) const {
  const Slot* s = slot(id);
  return s ? s->layer : 0;
}

uint64_t World2D::user_data(BodyId id) const {
  const Slot* s = slot(id);
  return s ? s->user_data : 0;
}

void World2D::set_layer_matrix(const LayerMatrix& layers) { layers_ = layers; }

void World2D::integrate(float dt) {
  if (dt == 0) return;
  const float limit = settings_.max_coordinate;
  for (uint32_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    // Fixed bodies need no test of their own: they start with zero velocity and set_velocity()
    // refuses them.
    if (!s.alive || !s.enabled || (s.velocity.x == 0 && s.velocity.y == 0)) continue;
    // With a limit of 1000000, a body at 999990 moving 40 units in a step stops at 1000000. Its
    // velocity is left as it was.
    const float x = std::clamp(s.shape.x() + s.velocity.x * dt, -limit, limit);
    const float y = std::clamp(s.shape.y() + s.velocity.y * dt, -limit, limit);
    s.shape.place(x, y, s.shape.angle());
    grid_.place(i, s.shape.bounds());
    moved_.push_back(id_of(i));
  }
}

// Only enabled bodies are in the grid, so the pair's own facts decide: two solid colliders never
// touch, the layers must, and then the shapes.
bool World2D::touching(uint32_t a, uint32_t b) const {
  const Slot& sa = slots_[a];
  const Slot& sb = slots_[b];
  if (!sa.trigger && !sb.trigger) return false;
  if (!layers_.collides(sa.layer, sb.layer)) return false;
  // Sharing a cell proves little: with cells of 4 units, small colliders at 0.5 and 3.5 share one
  // but are well apart. The bounds reject such pairs before the costlier shape test.
  if (!b2TestOverlap(sa.shape.bounds(), sb.shape.bounds())) return false;
  return sa.shape.overlaps(sb.shape);
}

void World2D::find_touching() {
  touching_.clear();
  // The grid gives each pair once with the lower slot first, so a pair has the same key in every
  // step and is never listed twice.
  grid_.for_each_pair([this](uint32_t a, uint32_t b) {
    if (touching(a, b)) touching_.push_back(PairMemory::key(a, b));
  });
}

bool World2D::step(float dt) {
  // Checked before anything is cleared, so a refused step leaves the last step's contacts and
  // moved bodies readable.
  if (!finite(dt) || dt < 0) return false;
  begun_.clear();
  moved_.clear();
  integrate(dt);
  find_touching();
  collect_begins();
  // Cleared after collect_begins(), which reads the flags, and before the next step, where they
  // would report old overlaps again.
  for (uint32_t index : restarted_) slots_[index].restarted = false;
  restarted_.clear();
  return true;
}

void World2D::collect_begins() {
  begun_keys_.clear();
  // Keys are made of slot indices without generations, so the restarted flag is what sets a new
  // body in a reused slot apart from the one before it.
  memory_.advance(touching_, [this](uint32_t index) { return slots_[index].restarted; }, begun_keys_);
  for (uint64_t k : begun_keys_) {
    const uint32_t a = PairMemory::first(k), b = PairMemory::second(k);
    begun_.push_back({id_of(a), id_of(b), slots_[a].user_data, slots_[b].user_data});
  }
}

int World2D::ray_cast(float x, float y, float dx, float dy, float length, LayerMask mask, RayHit* buffer,
                      int capacity, bool include_triggers) const {
  const float norm = std::hypot(dx, dy);
  if (!buffer || capacity <= 0 || !finite(x) || !finite(y) || !finite(length) || length < 0 || !finite(norm) ||
      norm == 0)
    return 0;
  length = std::min(length, 4 * settings_.max_coordinate);  // no ray in the world is longer
  const b2Vec2 origin(x, y), direction(dx / norm, dy / norm);
  RayCollector collector(origin, direction, length, buffer, capacity);
  next_mark();
  const b2Vec2 end = origin + length * direction;
  // The long-listed colliders (the arena's walls) come for every ray: a short ray far from one is
  // turned away by the bounds before the exact test.
  b2AABB reach_box;
  reach_box.lowerBound = b2Min(origin, end);
  reach_box.upperBound = b2Max(origin, end);
  grid_.for_each_along(origin, end, [&](uint32_t index, float t) {
    if (t > collector.reach()) return false;  // every cell from here on is farther than the buffer
    if (ray_marks_[index] == ray_mark_) return true;
    ray_marks_[index] = ray_mark_;
    const Slot& s = slots_[index];
    if ((mask >> s.layer & 1u) != 0 && (include_triggers || !s.trigger) && b2TestOverlap(reach_box, s.shape.bounds()))
      collector.test(index, s.shape);
    return true;
  });
  complete(buffer, collector.count());
  return collector.count();
}

uint32_t World2D::next_mark() const {
  ray_marks_.resize(slots_.size());
  // Slots added by the resize hold 0, so 0 must never be a live mark. When the counter wraps, old
  // marks are wiped, or a slot marked long ago could pass for one already tested.
  if (++ray_mark_ == 0) {
    std::fill(ray_marks_.begin(), ray_marks_.end(), 0);
    ray_mark_ = 1;
  }
  return ray_mark_;
}

namespace {

// Keeps the `capacity` nearest hits in order: (distance, slot) ascending.
int keep_nearest(OverlapHit* hits, int count, int capacity, const OverlapHit& hit) {
  const auto before = [](const OverlapHit& a, const OverlapHit& b) {
    return a.distance < b.distance || (a.distance == b.distance && a.body.index < b.body.index);
  };
  // A full buffer turns away a hit that does not come before its last one. Otherwise the last is
  // overwritten: with capacity 3 and distances 1, 4, 6, a hit at 2 leaves 1, 2, 4.
  if (count == capacity && !before(hit, hits[count - 1])) return count;
  int at = count < capacity ? count++ : count - 1;
  while (at > 0 && before(hit, hits[at - 1])) {
    hits[at] = hits[at - 1];
    --at;
  }
  hits[at] = hit;
  return count;
}

}  // namespace

int World2D::overlap_circle(float x, float y, float radius, LayerMask mask, OverlapHit* buffer, int capacity,
                            bool include_triggers) const {
  if (!buffer || capacity <= 0 || !inside(x) || !inside(y) || !finite(radius) || radius < 0) return 0;
  BodyDef probe_def;
  probe_def.shape = ShapeKind::circle;
  // A shape needs a size above 0, so radius 0 is tested as a tiny circle, in effect a point.
  probe_def.radius = std::clamp(radius, 1e-6f, settings_.max_coordinate);
  probe_def.x = x;
  probe_def.y = y;
  const PlacedShape probe(probe_def);
  const uint32_t mark = next_mark();
  int count = 0;
  grid_.for_each_in(probe.bounds(), [&](uint32_t index) {
    if (ray_marks_[index] == mark) return;
    ray_marks_[index] = mark;
    const Slot& s = slots_[index];
    if ((mask >> s.layer & 1u) == 0 || (!include_triggers && s.trigger)) return;
    if (!b2TestOverlap(probe.bounds(), s.shape.bounds()) || !probe.overlaps(s.shape)) return;
    // Measured to the body's position, not its collider's edge or offset: for a query at (0, 0), a
    // body at (3, 4) ranks at 5 whatever its size.
    const float d = std::hypot(s.shape.x() - x, s.shape.y() - y);
    count = keep_nearest(buffer, count, capacity, {id_of(index), s.user_data, d});
  });
  return count;
}

// Turns the slots the collector stored into full ids and adds the user data, after the search, so
// that hits pushed out of the buffer cost no lookup.
void World2D::complete(RayHit* hits, int count) const {
  for (int i = 0; i < count; ++i) {
    hits[i].body = id_of(hits[i].body.index);
    hits[i].user_data = slots_[hits[i].body.index].user_data;
  }
}

}  // namespace rf::phys
