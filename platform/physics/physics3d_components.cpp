// Field tables of the 3D components.
#include "platform/physics/physics3d_components.h"

#include <cmath>

#include "platform/engine/camera3d.h"
#include "platform/engine/solid_box.h"
#include "platform/physics/box_collider3d.h"
#include "platform/physics/rigid_body3d.h"

namespace rf::phys {
namespace {

// The error texts below spell these limits out as 1e4 and 1e6, so change both together.
constexpr float kMaxHalfExtent = 1e4f;
constexpr float kMaxMass = 1e6f;

// Every side must pass, so a flat box with one side 0 is refused. The limit applies before the
// object's scale, which attach_body() multiplies in later.
bool sane_size(Vec3 v) {
  auto ok = [](float f) { return std::isfinite(f) && f > 0 && f <= kMaxHalfExtent; };
  return ok(v.x) && ok(v.y) && ok(v.z);
}

Color to_color(const std::vector<float>& v, FieldReader& r, std::string_view key) {
  // The count has to be checked before the indexing below, which has no bounds check of its own.
  if (v.size() < 3 || v.size() > 4) r.fail(key, "expected [r, g, b] or [r, g, b, a]");
  // Three numbers mean opaque: [0.2, 0.4, 0.6] gets alpha 1.
  return {v[0], v[1], v[2], v.size() == 4 ? v[3] : 1.0f};
}

void read_color(FieldReader& r, std::string_view key, Color& out) {
  // Without the key the component keeps the colour it already has.
  if (!r.has(key)) return;
  std::vector<float> v;
  r.read(key, v);
  out = to_color(v, r, key);
}

void read_solid(SolidBox& s, FieldReader& r) {
  r.read("half_extents", s.half_extents);
  read_color(r, "color", s.color);
  read_color(r, "pip_color", s.pip_color);
  r.read("pips", s.pips);
  if (r.has("face_colors")) {
    std::vector<float> flat;
    r.read("face_colors", flat);
    if (flat.size() != 18) r.fail("face_colors", "expected six colours as 18 numbers (r, g, b per face)");
    // Face i starts at i * 3, so the last face takes numbers 15, 16 and 17; face colours carry no
    // alpha and are set to 1.
    for (size_t i = 0; i < 6; ++i) s.face_colors.push_back({flat[i * 3], flat[i * 3 + 1], flat[i * 3 + 2], 1});
  }
  if (!sane_size(s.half_extents)) r.fail("half_extents", "must be positive and at most 1e4");
}

void read_camera(Camera3D& c, FieldReader& r) {
  r.read("field_of_view", c.field_of_view);
  r.read("near_clip", c.near_clip);
  r.read("far_clip", c.far_clip);
  r.read("screen_width", c.screen_width);
  r.read("screen_height", c.screen_height);
  if (r.has("background")) {
    // Read through a local so that c.background is assigned only when the content names one.
    Color background;
    read_color(r, "background", background);
    c.background = background;
  }
  Vec3 look{};
  bool looks = r.has("look_at");
  r.read("look_at", look);
  // Here and below the accepted range is written out and negated, so NaN, which fails each
  // comparison, is refused too. The checks run after the reading and so cover defaults as well.
  if (!(c.field_of_view > 1 && c.field_of_view < 179)) r.fail("field_of_view", "must be between 1 and 179 degrees");
  // An infinite far plane would pass the ordering test, hence the separate finite check.
  if (!(c.near_clip > 0 && c.far_clip > c.near_clip && std::isfinite(c.far_clip)))
    r.fail("far_clip", "clip planes must satisfy 0 < near_clip < far_clip");
  if (!(c.screen_width >= 1 && c.screen_height >= 1 && c.screen_width <= 8192 && c.screen_height <= 8192))
    r.fail("screen_width", "screen sides must be 1 to 8192 pixels");
  // The camera's object is placed before its components are read, so it can turn now.
  if (looks) c.look_at_on_create = look;
}

}  // namespace

void register_3d_components(ComponentRegistry& reg) {
  reg.add<BoxCollider3D>("BoxCollider3D", [](BoxCollider3D& c, FieldReader& r) {
    r.read("half_extents", c.half_extents);
    r.read("friction", c.friction);
    r.read("restitution", c.restitution);
    if (!sane_size(c.half_extents)) r.fail("half_extents", "must be positive and at most 1e4");
    if (!(c.friction >= 0 && c.friction <= 10)) r.fail("friction", "must be 0 to 10");
    if (!(c.restitution >= 0 && c.restitution <= 1)) r.fail("restitution", "must be 0 to 1");
  });
  reg.add<RigidBody3D>("RigidBody3D", [](RigidBody3D& b, FieldReader& r) {
    r.read("mass", b.mass);
    // Zero is refused because attach_body() uses mass 0 for a static body, which would leave this
    // component without effect.
    if (!(b.mass > 0 && b.mass <= kMaxMass)) r.fail("mass", "must be above 0 and at most 1e6");
  });
  reg.add<Camera3D>("Camera3D", read_camera);
  reg.add<SolidBox>("SolidBox", read_solid);
}

}  // namespace rf::phys
