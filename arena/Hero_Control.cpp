#include "arena/Hero_Control.h"

#include "arena/Collector.h"
#include "arena/Player_Control.h"
#include "arena/ScrAmm.h"
#include "arena/fire_sound.h"
#include "arena/hit_effect.h"
#include "arena/hit_evidence.h"
#include "arena/kill_credit.h"
#include "platform/engine/engine.h"
#include "platform/physics/body2d.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {

room::NetworkView* Hero_Control::view() const { return object().get<room::NetworkView>(); }

// A unit without a network view counts as owned here, so its death is still decided locally.
bool Hero_Control::owned_here() const {
  const room::NetworkView* v = view();
  return !v || v->is_mine();
}

Collector* Hero_Control::owner() const { return owner_.get(); }

void Hero_Control::on_create() {
  room::RoomClient* rc = room();
  room::NetworkView* mine = view();
  room::NetworkView* owner_view = rc && mine ? rc->find_view(room::value_int(mine->instantiation_data(), 0)) : nullptr;
  Collector* owner = owner_view ? owner_view->object().get<Collector>() : nullptr;
  if (owner)
    settle_in(*owner);
  else
    choose_layer();
  // A bot's unit goes to whoever shoots it; an avatar's unit never changes hands.
  // Like a bot, only to a player whose bullets this copy saw hit it lately.
  if (mine)
    mine->set_transfer_rule(
        [this](room::ActorId requester) { return ai && view() && hand_over_allowed(engine(), hit_by_, *view(), requester); });
  int_mGun = 0;
  time = engine().clock().time();
}

void Hero_Control::choose_layer() {
  // Without an owner `ai` stays false and the layer follows ownership alone.
  const bool local = !ai && owned_here();
  object().set_layer(engine().layer(local ? "HeroMe" : "Hero"));
}

void Hero_Control::settle_in(Collector& owner) {
  player = owner.object().ref();
  owner_ = Ref<Collector>(&owner);
  // Must precede `choose_layer`, which reads `ai`.
  ai = dynamic_cast<Player_Control*>(&owner) == nullptr;
  choose_layer();
  Transform* container = owner.hero_container();
  if (!container) return;
  transform().set_parent(container, false);
  transform().set_local_position({});
  transform().set_as_last_sibling();
  // Higher ranks first; equal ranks keep their order of arrival, the newest last.
  const auto& units = container->children();
  // The unit starts last and moves in front of the first lower rank. With ranks 3, 2, 2, 1 already
  // there, a new 2 lands at index 3, before the 1. The loop stops there because the move reorders
  // the list being walked.
  for (size_t i = 0; i < units.size(); ++i) {
    const Hero_Control* other = units[i]->object().get<Hero_Control>();
    if (other && other->hero_order < hero_order) {
      transform().set_sibling_index(static_cast<int>(i));
      break;
    }
  }
}

void Hero_Control::on_frame() {
  const Collector* o = owner();
  if (o && hero_type == heroType::gun && o->firing() && engine().clock().time() > time) fire(*o);
  if (ai && !owned_here()) {
    room::RoomClient* rc = room();
    if (room::NetworkView* v = view(); rc && v) hand_over_.follow_up(*rc, *v, engine().clock().time());
  }
  if (!player && owned_here() && !dead_) {
    dead_ = true;
    room::RoomClient* rc = room();
    if (rc && view())
      rc->destroy(*view());
    else
      engine().destroy(&object());
  }
}

void Hero_Control::fire(const Collector& o) {
  time = engine().clock().time() + hero_delay;
  const SceneObject* muzzle = MakeGun.empty() ? nullptr : MakeGun[static_cast<size_t>(int_mGun) % MakeGun.size()].get();
  const Vec3 at = muzzle ? muzzle->transform().position() : transform().position();
  if (SceneObject* b = engine().spawn(objAmm.name, at, transform().rotation())) {
    if (!ai)
      if (Transform* model = b->transform().find_child(ScrAmm::kModelChild)) model->object().set_tag(kShooterTag);
    ScrAmm* bullet = b->get<ScrAmm>();
    if (bullet) {
      const Vec3 dir = b->transform().right();
      if (auto* body = b->get<phys::Body2D>()) body->set_velocity({dir.x * bullet->speed, dir.y * bullet->speed});
      bullet->player_ref = o.object().ref();
    }
    engine().destroy(b, ScrAmm::kLifetime);
    play_fire_sound(engine(), o);
  }
  if (++int_mGun >= static_cast<int>(MakeGun.size())) int_mGun = 0;
}

void Hero_Control::addBox() {
  if (Collector* o = owner()) o->credit_box(Collector::kHeroBoxReward);
}

void Hero_Control::on_contact(SceneObject& other) {
  if (other.tag() != ScrAmm::kTag) return;
  ScrAmm* bullet = other.get<ScrAmm>();
  HitCase hit = bullet_case(bullet, player, HitTarget::unit);
  hit.hp = hero_hp;
  hit.decides_here = owned_here();
  hit.dead = dead_;
  hit.changes_hands = ai;
  const HitVerdict verdict = judge_hit(hit);
  if (!verdict.hit) return;  // own side passes
  show_effect(engine(), eff_bome, transform().position());
  hero_hp = verdict.hp;
  SceneObject* shooter = bullet->player_ref.get();
  note_bullet_hit(engine(), object(), hit_by_, shooter);
  bullet->burst_and_remove();
  if (verdict.ask_hand_over) {
    // A bot's unit goes to whoever shot it: the shooter's own peer asks for it, and the unit's owner
    // agrees by the rule set at creation. An avatar's unit stays with its player.
    room::RoomClient* rc = room();
    if (room::NetworkView* v = view(); v && rc) hand_over_.request(*rc, *v, shooter, engine().clock().time());
  }
  if (verdict.dies) die(shooter);
}

void Hero_Control::on_destroy() {
  // Removed with its owner, the unit is still in the room: its deciding peer takes it out there,
  // or it would outlive the owner in the room (late joiners would get it, its identity stay taken).
  // Every peer destroys its copy of the owner, so whichever peer holds the unit does this. A scene
  // that unloads marks nothing and tells the room nothing.
  const SceneObject* o = player.get();
  if (dead_ || !o || !o->marked_for_destroy() || !owned_here()) return;
  room::RoomClient* rc = room();
  if (room::NetworkView* v = view(); rc && v && v->room() && rc->in_room()) {
    dead_ = true;
    rc->destroy(*v);
  }
}

void Hero_Control::die(SceneObject* shooter) {
  dead_ = true;
  credit_kill(engine(), shooter);
  room::RoomClient* rc = room();
  if (rc && view())
    rc->destroy(*view());
  else
    engine().destroy(&object());
}

}  // namespace rf
