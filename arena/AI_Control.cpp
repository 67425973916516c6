#include "arena/AI_Control.h"

#include <cmath>

#include "arena/Hero_Control.h"
#include "arena/ScrAmm.h"
#include "arena/hit_effect.h"
#include "arena/hit_evidence.h"
#include "arena/kill_credit.h"
#include "arena/player_kills.h"
#include "data/Scr_GameData.h"
#include "platform/engine/engine.h"
#include "platform/physics/proximity_sensor.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {

void AI_Control::on_create() {
  if (const room::NetworkView* v = view()) player_name = room::value_text(v->instantiation_data(), 0);
  const room::RoomClient* rc = room();
  if (rc && rc->offline_mode()) every("ShowHero", 1, 1, [this] { ShowHero(); });
  find_camera();
  step_random = engine().random().range(0, kStepRandomEnd);
  setCicle();
  const float first = kFirstDecision + timer_phase();
  every("lockMove", first, kMovePeriod, [this] { lockMove(); });
  every("lockPlayer", first, kLockPeriod, [this] { lockPlayer(); });
  every("CreHero", first, kBuildPeriod, [this] { CreHero(); });
  listen_for_add_score();
  if (room::NetworkView* v = view()) {
    v->on_call(kBotKilled, [this](const room::CallInfo&, const room::CallArgs&) { count_player_kill(); });
    // A bot goes to whoever shoots it (its hit handling asks for it on the shooter's peer): to a
    // player whose bullets this copy saw hit it lately, to nobody else.
    v->set_transfer_rule([this](room::ActorId requester) {
      const room::NetworkView* mine = view();
      return mine && hand_over_allowed(engine(), hit_by(), *mine, requester);
    });
  }
  object().set_layer(engine().layer("Player"));
  if (owned_here()) start_owner();
  show_name();
}

float AI_Control::timer_phase() const {
  const room::NetworkView* v = view();
  if (!v) return 0;
  // Successive identity numbers times the golden ratio, modulo 1, fall evenly over the spread.
  const double turn = std::fmod(static_cast<double>(v->id()) * 0.6180339887498949, 1.0);
  return static_cast<float>(turn) * kTimerSpread;
}

void AI_Control::start_owner() {
  player_box = kStartBox + engine().random().range(0, kStartBoxSpread);
  player_score = kStartScore + engine().random().range(0, kStartScoreSpread);
}

void AI_Control::on_frame() {
  const float dt = engine().clock().delta();
  walk_ring(dt);
  if (!owned_here()) {
    room::RoomClient* rc = room();
    if (rc && view()) hand_over_.follow_up(*rc, *view(), engine().clock().time());
    return;
  }
  walk(dt);
  aim();
}

void AI_Control::walk(float dt) {
  // Straight at the point, not clamped to the arena: every point a bot picks lies inside it.
  transform().set_position(move_towards(transform().position(), move_tranform, player_speed * dt));
}

void AI_Control::aim() {
  const SceneObject* target = lock_tranform.get();
  const bool locked = target && !target->marked_for_destroy();
  if (locked) transform().set_rotation(XLookRotation2D(target->transform().position(), transform().position()));
  if (Animator* a = anim.get()) a->set_bool(kFiringFlag, locked);
}

void AI_Control::on_after_frame() { keep_upright(); }

Quat AI_Control::XLookRotation2D(Vec3 target, Vec3 from) {
  const Vec3 d = target - from;
  return Quat::from_z_degrees(std::atan2(d.y, d.x) * kRadToDeg);
}

void AI_Control::AddScore() {
  player_score += kKillReward;
  player_box += kKillReward;
}

void AI_Control::lockMove() {
  if (!owned_here()) return;
  Random& random = engine().random();
  if (mode_ai == 1) {
    if (const SceneObject* prey = chase_target()) {
      const int dx = random.range(-kChaseJitter, kChaseJitter);
      const int dy = random.range(-kChaseJitter, kChaseJitter);
      move_tranform = prey->transform().position() + Vec3{static_cast<float>(dx), static_cast<float>(dy), 0};
    }
  }
  if (mode_ai == 0) {
    const int x = random.range(-kWanderRange, kWanderRange);
    const int y = random.range(-kWanderRange, kWanderRange);
    move_tranform = {static_cast<float>(x), static_cast<float>(y), 0};
  }
  mode_ai = random.range(0, 2);
}

// The nearest fighter in range, avatar or bot alike (as if the search ran farthest first and the
// last one found were chased). The search's own order is creation order, which made the newest bot
// the one chased and left the player nearly never hunted. Among equals the earliest made is kept.
const SceneObject* AI_Control::chase_target() const {
  const Vec3 here = transform().position();
  const SceneObject* nearest = nullptr;
  float nearest_distance = kChaseRange;
  for (const SceneObject* o : engine().find_with_tag(kPlayerTag)) {
    if (o == &object() || o->marked_for_destroy()) continue;
    const float d = planar_distance(here, o->transform().position());
    if (d < nearest_distance) {
      nearest = o;
      nearest_distance = d;
    }
  }
  return nearest;
}

void AI_Control::lockPlayer() {
  player_score += 1;
  player_box += 1;
  if (!owned_here()) return;
  phys::ProximitySensor* s = sensor.get();
  if (!s) return;
  s->refresh();
  // With no fighter in range the previous target stays.
  if (s->nearest_with_tag(kPlayerTag))
    if (SceneObject* nearest = s->nearest()) lock_tranform = nearest->ref();
}

int AI_Control::choose_hero(int catalogue_size) {
  Random& random = engine().random();
  if (step_random < 0 || step_random >= kTableRows) return random.range(0, catalogue_size);
  return ranHero[static_cast<size_t>(step_random)][static_cast<size_t>(random.range(0, kTableColumns))];
}

void AI_Control::CreHero() {
  if (!owned_here() || hero_count() >= static_cast<size_t>(kMaxHeroes)) return;
  Scr_GameData* data = Scr_GameData::In(engine());
  room::RoomClient* rc = room();
  room::NetworkView* v = view();
  if (!data || data->hero_data.empty() || !rc || !v) return;
  const int index = choose_hero(static_cast<int>(data->hero_data.size()));
  if (index < 0 || static_cast<size_t>(index) >= data->hero_data.size()) return;
  const herogame_data& entry = data->hero_data[static_cast<size_t>(index)];
  if (player_box < entry.box) return;  // chosen afresh next time
  // The master's units belong to the room, like the bots, so they outlive the player that made them:
  // neither that player's death nor its leaving takes them. Only the master makes room objects;
  // another peer running a bot makes its own, which go with that player if it leaves the room, as
  // do the master's own when the room's identity numbers (900) have run out.
  const std::string name = entry.unit_template();
  const std::vector<room::Value> by_bot{v->id()};
  SceneObject* unit = rc->is_master() ? rc->instantiate_room_object(name, {}, Quat::identity(), 0, by_bot) : nullptr;
  if (!unit) unit = rc->instantiate(name, {}, Quat::identity(), 0, by_bot);
  if (!unit) return;  // nothing built, nothing paid
  player_box -= entry.box;
  // The unit settles into the ring by rank as it is created; one that did not is put last.
  Transform* container = hero_container();
  if (container && unit->transform().parent() != container) unit->transform().set_parent(container, false);
}

void AI_Control::write_state(room::StateStream& out) {
  out.write(player_hp);
  out.write(static_cast<int32_t>(player_score));
}

void AI_Control::read_state(room::StateStream& in) {
  const float hp = in.read_float();
  const int32_t score = in.read_int();
  if (!in.ok() || !std::isfinite(hp)) {
    ++dropped_states_;
    return;
  }
  player_hp = hp;
  player_score = score;
}

void AI_Control::on_contact(SceneObject& other) {
  if (other.tag() != ScrAmm::kTag) return;
  const ScrAmm* bullet = other.get<ScrAmm>();
  HitCase hit = bullet_case(bullet, object().ref(), HitTarget::fighter);
  hit.hp = player_hp;
  hit.decides_here = owned_here();
  hit.dead = dead_;
  hit.changes_hands = true;
  const HitVerdict verdict = judge_hit(hit);
  if (!verdict.hit) return;  // the bot's own heroes' bullets pass
  show_effect(engine(), eff_bome, transform().position());
  player_hp = verdict.hp;
  SceneObject* shooter = bullet->player_ref.get();
  note_bullet_hit(engine(), object(), hit_by(), shooter);
  engine().destroy(&other);
  if (verdict.ask_hand_over) {
    // Only the owner decides death; this peer asks for the bot on the shooter's behalf.
    room::RoomClient* rc = room();
    if (rc && view()) hand_over_.request(*rc, *view(), shooter, engine().clock().time());
  }
  if (verdict.dies) die(other, shooter);
}

void AI_Control::report_player_kill(const SceneObject& bullet, const SceneObject* shooter) {
  const Transform* model = bullet.transform().find_child(ScrAmm::kModelChild);
  if (!model || model->object().tag() != Hero_Control::kShooterTag || !shooter) return;
  const room::NetworkView* by = shooter->get<room::NetworkView>();
  room::NetworkView* mine = view();
  if (!by || !mine || !mine->room()) {
    // Outside the room service the kill is counted where it happened, if it is this peer's player's.
    if (!by || by->is_mine()) count_player_kill();
    return;
  }
  // The bot may run on any peer, the shooter's or another: the call reaches the shooter's player
  // (at once when that is this peer) before the bot's removal does. An avatar always has an owner.
  if (by->owner() != 0) mine->call_player(by->owner(), kBotKilled);
}

void AI_Control::count_player_kill() {
  // Once per bot, however many peers decided its death while its ownership moved.
  if (kill_counted_) return;
  kill_counted_ = true;
  engine().log().info(kKilledByPlayer);
  if (PlayerKillCounter* kills = PlayerKillCounter::In(engine())) kills->count_player_kill();
}

void AI_Control::die(const SceneObject& bullet, SceneObject* shooter) {
  dead_ = true;
  if (shooter && shooter->marked_for_destroy()) shooter = nullptr;  // going with this frame: as good as gone
  // A shooter that died while its bullet flew leaves nobody to reward; the bot dies all the same.
  credit_kill(engine(), shooter);
  report_player_kill(bullet, shooter);
  room::RoomClient* rc = room();
  if (rc && view())
    rc->destroy(*view());
  else
    engine().destroy(&object());
}

}  // namespace rf
