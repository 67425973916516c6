#pragma once
// What avatars (Player_Control) and bots (AI_Control) share: the in-match economy (box points,
// score, health), the hero container whose child i stands on ring place i, the firing flag
// "a_Atk", the name label and the remote-call target "AddScore". The two kinds differ only in
// what a box or a kill is worth to them.
#include <array>
#include <string>

#include "arena/recent_hits.h"
#include "platform/engine/animator.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/template_ref.h"
#include "platform/engine/ui_controls.h"

namespace rf::room {
class NetworkView;
class RoomClient;
}  // namespace rf::room

namespace rf {

class Collector : public Behaviour {
 public:
  static constexpr int kRingPlaces = 50;
  static constexpr int kMaxHeroes = 18;
  static constexpr float kRingWalkSpeed = 10;  // units per second, toward the ring place
  static constexpr float kHeroViewRange = 60;  // rings farther from the camera are inactive
  static constexpr int kHeroBoxReward = 30;    // a hero unit running into a box
  static constexpr const char* kFiringFlag = "a_Atk";
  static constexpr const char* kAddScore = "AddScore";
  // "AddScore" calls accepted per second (and at once): 18 heroes of the quickest damage (40 a
  // second each) against the frailest units (40 health) kill about 18 a second, the avatar or bot
  // itself a few more. Faster credit is not play, and is dropped.
  static constexpr double kKillCreditsPerSecond = 20;
  static constexpr double kKillCreditBurst = 20;
  using RingPlaces = std::array<Vec3, kRingPlaces>;

  std::string player_name;
  int player_score = 0;
  int player_box = 0;
  float player_hp = 0;
  float player_hpmax = 0;
  ObjectRef hero;  // the hero container
  Ref<Animator> anim;
  RingPlaces vector3_Cicle{};
  ObjectRef cam;  // the main camera's object
  TemplateRef eff_bome;
  ObjectRef canvac;  // the name label's canvas
  Ref<TextLabel> txt_name;

  // The ring places in the hero container's coordinates. Ring a holds 6a places at radius 3a + 1;
  // even rings start at 45°. Angles run from +y toward +x and are accumulated by repeated
  // single-precision addition, as the rings have always been laid out.
  static RingPlaces ring_places();
  void setCicle() { vector3_Cicle = ring_places(); }

  Transform* hero_container() const;
  size_t hero_count() const;
  bool firing() const { return anim && anim->get_bool(kFiringFlag); }
  // The object's network view; null for an object that is not networked.
  room::NetworkView* view() const;
  // True on the peer that decides for this object (always, when it is not networked).
  bool owned_here() const;

  // Box points of one box broken by this side's bullets or touched by the collector itself.
  virtual int box_reward() const = 0;
  // A kill by this side's heroes (the remote call "AddScore").
  virtual void AddScore() = 0;
  // "AddScore" calls dropped for coming faster than kills can.
  uint64_t dropped_kill_credits() const { return dropped_kill_credits_; }
  // "AddScore" calls from another peer that found no hit of this fighter's bullets here on an
  // object of the sender's; each waits RecentHits::kWindow for one and is paid only then.
  uint64_t unproven_kill_credits() const { return unproven_kill_credits_; }
  // A bullet of this fighter's hit `object`, decided by player `decider`, here (hit_evidence.h).
  void hit_landed(room::ActorId decider, room::ViewId object);
  // Players whose fighters' bullets hit this one here lately.
  RecentHits& hit_by() { return hit_by_; }
  // `box_points` and one score point for a box.
  void credit_box(int box_points) {
    player_box += box_points;
    player_score += 1;
  }

 protected:
  void listen_for_add_score();
  // Every frame, on every copy: each hero unit walks toward its ring place and takes the body's turn.
  void walk_ring(float dt);
  // After the frame: the ring and the name label keep their orientation while the body turns.
  void keep_upright();
  // Hero rings farther than kHeroViewRange from the camera are neither drawn, nor fire, nor take hits.
  void show_heroes_near_camera();
  void show_name();
  void find_camera();

 private:
  bool take_kill_credit();
  double kill_credits_ = kKillCreditBurst;
  double kill_credit_clock_ = -1;  // unscaled seconds of the last refill; -1: none yet
  uint64_t dropped_kill_credits_ = 0;
  // "AddScore" from `sender`: paid when this fighter's bullets hit an object of the sender's here.
  void credit_from(room::ActorId sender);
  void pay_kill();
  uint64_t unproven_kill_credits_ = 0;
  RecentHits kill_hits_;        // objects this fighter's bullets hit here, by decider; used once paid
  RecentHits waiting_credits_;  // unproven "AddScore" calls, by sender
  room::ViewId waiting_seq_ = 0;
  RecentHits hit_by_;
};

}  // namespace rf
