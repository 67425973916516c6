#pragma once
// A bullet: a local object that every peer simulates for itself. It remembers its shooter (the
// avatar or bot whose hero fired it) so hits are credited and a side's own bullets pass through;
// bullets of different shooters wear each other down.
#include <cstdint>
#include <vector>

#include "arena/hit_rule.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/template_ref.h"

namespace rf {

class ScrAmm : public Behaviour {
 public:
  static constexpr const char* kTag = "Amm";
  static constexpr const char* kContainerTag = "AmmMap";
  static constexpr const char* kModelChild = "model";
  static constexpr float kLifetime = 2;  // seconds from firing

  ObjectRef player_ref;  // the shooter; absent once it no longer exists
  float hp = 0;          // durability against other bullets
  float atk = 0;         // damage dealt to what it hits
  float speed = 0;       // units per second
  TemplateRef effBome;   // the burst

  // Shows the burst at the bullet's position (the bullet itself stays).
  void Effect();
  // The burst, then the bullet is removed at the end of the frame.
  void burst_and_remove();

  void on_create() override;
  void on_contact(SceneObject& other) override;

 private:
  // This bullet's side of a meeting: the other's `atk` wears it down; below 0 it bursts.
  void worn_by(const ScrAmm& other);
  bool settled_this_frame(ObjectId other) const;
  uint64_t met_frame_ = 0;
  std::vector<ObjectId> met_;  // bullets whose meeting with this one was settled this frame
};

// The bullet's part of the hit rule's case against a target of `side` (the fighter itself, or a
// unit's owner); `bullet` null when the touching object carries none. The target's part is the caller's.
HitCase bullet_case(const ScrAmm* bullet, const ObjectRef& side, HitTarget target);

}  // namespace rf
