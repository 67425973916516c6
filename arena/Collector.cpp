#include "arena/Collector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "arena/hit_evidence.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/room/network_view.h"
#include "platform/room/room_client.h"

namespace rf {

Collector::RingPlaces Collector::ring_places() {
  RingPlaces places{};
  int ring = 1;
  int placed = 0;  // places already put on the current ring
  float degrees = 0;
  for (int k = 0; k < kRingPlaces; ++k) {
    // Ring 1 takes k 0 to 5, ring 2 takes 6 to 17 and ring 3 takes 18 to 35, leaving 14 places for
    // ring 4. Without the placed > 0 test, 0 % 6 would skip the first ring before it got a place.
    if (placed > 0 && placed % (6 * ring) == 0) {
      ++ring;
      placed = 0;
      degrees = ring % 2 == 0 ? 45.0f : 0.0f;
    }
    const float radius = static_cast<float>(3 * ring + 1);
    const float radians = degrees * kDegToRad;
    // Sine and cosine in double, rounded to single: the same places on every platform's libm.
    const auto s = static_cast<float>(std::sin(static_cast<double>(radians)));
    const auto c = static_cast<float>(std::cos(static_cast<double>(radians)));
    places[static_cast<size_t>(k)] = {s * radius, c * radius, 0};
    ++placed;
    degrees += 360.0f / static_cast<float>(6 * ring);
  }
  return places;
}

Transform* Collector::hero_container() const {
  SceneObject* h = hero.get();
  return h ? &h->transform() : nullptr;
}

size_t Collector::hero_count() const {
  const Transform* c = hero_container();
  return c ? c->child_count() : 0;
}

room::NetworkView* Collector::view() const { return object().get<room::NetworkView>(); }

bool Collector::owned_here() const {
  const room::NetworkView* v = view();
  return !v || v->is_mine();
}

void Collector::listen_for_add_score() {
  if (room::NetworkView* v = view())
    v->on_call(kAddScore, [this](const room::CallInfo& info, const room::CallArgs&) { credit_from(info.sender); });
}

void Collector::credit_from(room::ActorId sender) {
  // Evidence first, so that forged calls never use up the allowance of real ones. A reward may
  // outrun this peer's own sight of the hit (the victim's copy saw it first): it waits for the
  // window, and a hit here on an object of the sender's pays it then.
  if (kill_evidence(engine(), kill_hits_, sender)) {
    pay_kill();
    return;
  }
  ++unproven_kill_credits_;
  waiting_seq_ = waiting_seq_ == INT32_MAX ? 1 : waiting_seq_ + 1;  // a tag for each waiting call
  waiting_credits_.record(sender, waiting_seq_, engine().clock().unscaled_time());
}

void Collector::hit_landed(room::ActorId decider, room::ViewId object) {
  const double now = engine().clock().unscaled_time();
  kill_hits_.record(decider, object, now);
  if (waiting_credits_.seen(decider, now) && kill_hits_.take(decider, now) != 0) {
    waiting_credits_.take(decider, now);
    pay_kill();
  }
}

void Collector::pay_kill() {
  if (take_kill_credit())
    AddScore();
  else
    ++dropped_kill_credits_;
}

bool Collector::take_kill_credit() {
  // Real time: credit from other peers keeps arriving while this one is paused.
  const double now = engine().clock().unscaled_time();
  // The first call finds the clock at -1 and spends from the full burst. After that an empty
  // allowance gains 5 credits in 0.25 s, and a long quiet spell still tops out at 20.
  if (kill_credit_clock_ >= 0 && now > kill_credit_clock_)
    kill_credits_ = std::min(kKillCreditBurst, kill_credits_ + (now - kill_credit_clock_) * kKillCreditsPerSecond);
  kill_credit_clock_ = now;
  if (kill_credits_ < 1) return false;
  kill_credits_ -= 1;
  return true;
}

void Collector::walk_ring(float dt) {
  Transform* container = hero_container();
  if (!container) return;
  const Quat turn = transform().rotation();
  const float step = kRingWalkSpeed * dt;
  const auto& units = container->children();
  for (size_t i = 0; i < units.size(); ++i) {
    Transform* unit = units[i];
    // Units past the last place (more than 50) have nowhere to go and stay where they are.
    if (i < vector3_Cicle.size()) {
      const Vec3 place{vector3_Cicle[i].x, vector3_Cicle[i].y, 0};
      unit->set_local_position(move_towards(unit->local_position(), place, step));
    }
    unit->set_rotation(turn);
  }
}

void Collector::keep_upright() {
  if (Transform* container = hero_container()) container->set_rotation(Quat::identity());
  if (SceneObject* canvas = canvac.get()) canvas->transform().set_rotation(Quat::identity());
}

void Collector::show_heroes_near_camera() {
  Transform* container = hero_container();
  const SceneObject* camera = cam.get();
  if (!container || !camera) return;
  const float d = planar_distance(transform().position(), camera->transform().position());
  // Only the container is switched, so the collector itself keeps running and can show the ring
  // again; at exactly 60 units it stays visible.
  container->object().set_active(d <= kHeroViewRange);
}

void Collector::show_name() {
  if (TextLabel* label = txt_name.get()) label->text = player_name;
}

void Collector::find_camera() {
  // With no main camera the earlier handle is kept.
  if (Camera* c = engine().main_camera()) cam = c->object().ref();
}

}  // namespace rf
