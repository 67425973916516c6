#pragma once
// A hero unit: a networked object built by an avatar or a bot, standing on its owner's ring.
// Every peer's copy settles into the owner's hero container by rank, fires its own local bullets
// while the owner's firing flag is up, and takes hits from other sides' bullets; only the owning
// peer decides its death and credits the shooter's owner.
#include <vector>

#include "arena/hand_over.h"
#include "arena/recent_hits.h"
#include "data/Scr_Type.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/template_ref.h"

namespace rf::room {
class NetworkView;
}

namespace rf {

class Collector;

class Hero_Control : public Behaviour {
 public:
  static constexpr const char* kTag = "Hero";
  static constexpr const char* kShooterTag = "player";  // on the "model" child of human players' bullets

  int hero_order = 0;  // rank: higher ranks stand on the inner places
  heroType hero_type = heroType::none;
  float hero_hp = 0;
  float hero_delay = 0;  // seconds between shots
  TemplateRef objAmm;
  std::vector<ObjectRef> MakeGun;  // muzzles, used in turn
  int int_mGun = 0;
  double time = 0;   // game time after which the next shot may go
  ObjectRef player;  // the owner: the avatar or bot holding the unit
  bool ai = false;   // the owner is a bot
  TemplateRef eff_bome;

  // The unit ran into a box: its owner gets the hero's box reward and one score point.
  void addBox();
  // Joins `owner`'s hero container by rank (creation does this for the owner named in the
  // instantiation data) and takes the layer of its side.
  void settle_in(Collector& owner);

  void on_create() override;
  void on_frame() override;
  void on_contact(SceneObject& other) override;
  // A unit that goes with its owner's object (a child of its ring) leaves the room too.
  void on_destroy() override;

 private:
  Collector* owner() const;
  room::NetworkView* view() const;
  bool owned_here() const;
  void choose_layer();
  void fire(const Collector& owner);
  void die(SceneObject* shooter);
  Ref<Collector> owner_;  // the owner's collector, kept beside `player` rather than looked up each frame
  HandOver hand_over_;
  RecentHits hit_by_;  // players whose fighters' bullets hit this unit here lately
  bool dead_ = false;
};

}  // namespace rf
