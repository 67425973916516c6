#include "arena/Player_Control.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "arena/FollowTarget.h"
#include "arena/GameWin.h"
#include "arena/ScrAmm.h"
#include "arena/UI_Hero.h"
#include "arena/hit_effect.h"
#include "arena/hit_evidence.h"
#include "arena/kill_credit.h"
#include "arena/test_mode.h"
#include "data/pref_keys.h"
#include "data/profile_write.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/sound_source.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {

void Player_Control::on_create() {
  every("ShowHero", 1, 1, [this] { ShowHero(); });
  find_camera();
  setCicle();
  listen_for_add_score();
  room::RoomClient* rc = room();
  if (owned_here()) {
    set_up_local_player();
  } else {
    const std::optional<room::Player> p = rc && view() ? rc->player(view()->owner()) : std::nullopt;
    if (p) player_name = p->nickname;
    object().set_layer(engine().layer("Player"));
  }
  show_name();
}

void Player_Control::set_up_local_player() {
  PreferenceStore& prefs = engine().prefs();
  if (test_mode(engine())) player_box = kTestBox;
  // The bonus is used up only when the profile stores that it was: else it waits for a later match.
  if (prefs.has_key(pref::kReward) && prefs.get_int(pref::kReward) == 1 &&
      save_together(engine(), {{pref::kReward, 0}}, "the use of the one-match bonus"))
    player_box = kRewardBox;
  // "Make" sits at the avatar's centre: made at the origin, then attached keeping local values.
  if (SceneObject* make = engine().spawn(kMakeTemplate)) make->transform().set_parent(&transform(), false);
  room::RoomClient* rc = room();
  if (rc) {
    rc->set_local_property(kScoreProperty, 0);
    player_name = rc->nickname();
  }
  if (UI_Hero* hud = UI_Hero::In(engine())) hud->player = Ref<Player_Control>(this);
  if (FollowTarget* follow = FollowTarget::In(engine())) follow->target = object().ref();
  object().set_layer(engine().layer("PlayerMe"));
  const PlatformKind platform = engine().platform();
  if (platform == PlatformKind::android || platform == PlatformKind::ios) {
    Control_PC = false;
  } else {
    const auto sticks = engine().find_with_tag("UIControlPlayer");
    if (!sticks.empty()) sticks.front()->set_active(false);
    Control_PC = true;
  }
}

void Player_Control::on_frame() {
  const float dt = engine().clock().delta();
  walk_ring(dt);
  if (!owned_here()) return;
  read_movement(dt);
  read_aim();
  turn(dt);
  read_fire();
  clamp_to_arena();
  publish_score();
}

void Player_Control::publish_score() {
  // As it changes, not only once a second: every peer's scoreboard then reads what this HUD shows,
  // also the last score of an avatar that died within that second.
  if (player_score == published_score_) return;
  if (room::RoomClient* rc = room()) rc->set_local_property(kScoreProperty, player_score);
  published_score_ = player_score;
}

void Player_Control::read_movement(float dt) {
  const Input& in = engine().input();
  float h = in.axis("Horizontal");
  float v = in.axis("Vertical");
  // A touched stick replaces the axes instead of adding to them.
  if (const JoystickState move = in.joystick("Move"); move.touched) {
    h = move.horizontal;
    v = move.vertical;
  }
  const Vec3 p = transform().position();
  // The step is capped at speed times `dt`, so diagonals are no faster. At speed 5 and 0.02 s it
  // is 0.1, whether the stick reads 1 or 0.5; only a reading below 0.1 moves less.
  transform().set_position(move_towards(p, p + Vec3{h, v, 0}, player_speed * dt));
}

void Player_Control::read_aim() {
  const Input& in = engine().input();
  // The mouse sets the aim first and a touched "Atk" stick then overrides it. With neither, the
  // last angle stays.
  if (Control_PC) {
    if (const Camera* camera = engine().main_camera()) {
      const Vec3 d = camera->screen_to_world(in.mouse_position()) - transform().position();
      angel_move = std::atan2(d.y, d.x) * kRadToDeg;
    }
  }
  if (const JoystickState atk = in.joystick("Atk"); atk.touched)
    angel_move = std::atan2(atk.vertical, atk.horizontal) * kRadToDeg;
}

void Player_Control::turn(float dt) {
  transform().set_rotation(nlerp(transform().rotation(), Quat::from_z_degrees(angel_move), kTurnRate * dt));
}

void Player_Control::read_fire() {
  const Input& in = engine().input();
  const bool fire = (Control_PC && in.button("Fire1")) || in.joystick("Atk").distance > kStickFire;
  if (fire) {
    engine().log().info("开枪");
    SoundSource* sound = object().get<SoundSource>();
    if (sound) sound->play();
    engine().log().info(sound && sound->is_playing() ? "音效正在播放" : "音效没有播放");
  }
  // Written every frame, false included, so releasing the button stops the heroes' fire.
  if (Animator* a = anim.get()) a->set_bool(kFiringFlag, fire);
}

void Player_Control::clamp_to_arena() {
  Vec3 p = transform().position();
  p.x = std::clamp(p.x, -kArenaHalfSize, kArenaHalfSize);
  p.y = std::clamp(p.y, -kArenaHalfSize, kArenaHalfSize);
  transform().set_position(p);
}

void Player_Control::on_after_frame() { keep_upright(); }

void Player_Control::ShowHero() {
  if (owned_here()) {
    if (room::RoomClient* rc = room()) rc->set_local_property(kScoreProperty, player_score);
    published_score_ = player_score;
    // No clamp: health may end up to kRegen above the maximum.
    if (player_hp < player_hpmax) player_hp += kRegen;
  }
  show_heroes_near_camera();
}

void Player_Control::AddScore() {
  player_score += kKillReward;
  player_box += kKillReward;
}

void Player_Control::on_contact(SceneObject& other) {
  if (other.tag() != ScrAmm::kTag) return;
  const ScrAmm* bullet = other.get<ScrAmm>();
  HitCase hit = bullet_case(bullet, object().ref(), HitTarget::fighter);
  hit.hp = player_hp;
  hit.decides_here = owned_here();
  hit.dead = dead_;
  const HitVerdict verdict = judge_hit(hit);
  if (!verdict.hit) return;  // own heroes' bullets pass through
  show_effect(engine(), eff_bome, transform().position());
  player_hp = verdict.hp;
  SceneObject* shooter = bullet->player_ref.get();
  note_bullet_hit(engine(), object(), hit_by(), shooter);
  engine().destroy(&other);
  if (verdict.dies) die(shooter);
}

void Player_Control::die(SceneObject* shooter) {
  dead_ = true;
  // A shooter that died while its bullet flew leaves nobody to credit; the avatar dies all the same.
  credit_kill(engine(), shooter);
  if (room::RoomClient* rc = room()) {
    // The avatar alone: its hero units go with it (Hero_Control), while the player's other objects,
    // such as units it built for a bot it ran or took from one, stay with their bots.
    if (room::NetworkView* v = view(); v && !object().marked_for_destroy()) rc->destroy(*v);
  } else {
    engine().destroy(&object());
  }
  if (UI_Hero* hud = UI_Hero::In(engine()))
    if (SceneObject* panel = hud->panel_end.get()) panel->set_active(true);
  if (GameWin* match = GameWin::registered(engine())) match->avatar_died();
}

}  // namespace rf
