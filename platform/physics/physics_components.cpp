// Field tables of the physics components.
#include "platform/physics/body2d.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/proximity_sensor.h"

namespace rf::phys {

void register_physics_components(ComponentRegistry& reg) {
  reg.add<Collider2D>("Collider2D", [](Collider2D& c, FieldReader& r) {
    // The local starts at the default name, so content without the key gets a box, while an
    // unknown name is an error and not a silent fallback.
    std::string shape = "box";
    r.read("shape", shape);
    if (shape == "box")
      c.shape = ShapeKind::box;
    else if (shape == "circle")
      c.shape = ShapeKind::circle;
    else
      r.fail("shape", "expected \"box\" or \"circle\"");
    // Starts from the collider's own size so that a missing key keeps it; z is only there for the
    // reader and is dropped.
    Vec3 size{c.size.x, c.size.y, 0};
    r.read("size", size);
    c.size = {size.x, size.y};
    r.read("radius", c.radius);
    Vec3 offset{};
    r.read("offset", offset);
    c.offset = {offset.x, offset.y};
    r.read("trigger", c.trigger);
    std::string body = "dynamic";
    r.read("body", body);
    if (body == "fixed")
      c.body_type = BodyType::fixed;
    else if (body == "kinematic")
      c.body_type = BodyType::kinematic;
    else if (body == "dynamic")
      c.body_type = BodyType::dynamic;
    else
      r.fail("body", "expected \"fixed\", \"kinematic\" or \"dynamic\"");
    // Both measures are checked whatever the shape, so a box with radius 0 is refused too.
    if (c.size.x <= 0 || c.size.y <= 0 || c.radius <= 0) r.fail("size", "must be positive");
  });
  // Has no content fields; its velocity is set from code through set_velocity().
  reg.add<Body2D>("Body2D");
  reg.add<ProximitySensor>("ProximitySensor", [](ProximitySensor& s, FieldReader& r) {
    r.read("range", s.range);
    r.read_layer_mask("layers", s.layers);
    r.read("max_detections", s.max_detections);
    // Range 0 is allowed, while the negated form turns NaN away.
    if (!(s.range >= 0 && s.range <= 1e6f)) r.fail("range", "must be 0 to 1e6");
    if (s.max_detections < 1 || s.max_detections > ProximitySensor::kMaxDetectionsLimit)
      r.fail("max_detections", "must be 1 to 1024");
  });
}

}  // namespace rf::phys
