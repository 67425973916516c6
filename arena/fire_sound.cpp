#include "arena/fire_sound.h"

#include <memory>

#include "arena/Collector.h"
#include "arena/Player_Control.h"
#include "platform/engine/engine.h"
#include "platform/engine/sound_source.h"

namespace rf {
namespace {

constexpr const char* kSourceChild = "Gunfire";

// The owner keeps the main camera's object (Collector::cam); without one every sound is heard.
bool heard_from_camera(const Collector& owner, const SoundSource& source) {
  const SceneObject* camera = owner.cam.get();
  if (!(source.range > 0) || !camera) return true;
  const Vec3 a = camera->transform().position(), b = source.transform().position();
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy < source.range * source.range;
}

}  // namespace

FireSoundBudget& FireSoundBudget::of(Engine& engine) {
  if (FireSoundBudget* b = engine.singletons().get<FireSoundBudget>()) return *b;
  auto made = std::make_shared<FireSoundBudget>();
  engine.singletons().set(made);
  return *made;
}

bool FireSoundBudget::heard_lately(double now, uint64_t who) const {
  for (const Heard& h : heard_)
    if (h.who == who && now - h.at < settings_.fighter_gap && now >= h.at) return true;
  return false;
}

bool FireSoundBudget::full(double now) const {
  const bool same_window = now - window_start_ < settings_.window && now >= window_start_;
  return same_window && in_window_ >= settings_.max_starts;
}

bool FireSoundBudget::admit(double now, uint64_t who) {
  if (full(now) || heard_lately(now, who)) {
    ++refused_;
    return false;
  }
  if (now - window_start_ >= settings_.window || now < window_start_) {
    window_start_ = now;
    in_window_ = 0;
  }
  ++in_window_;
  ++admitted_;
  heard_[next_heard_++ % heard_.size()] = {who, now};
  return true;
}

void play_fire_sound(Engine& engine, const Collector& owner) {
  // The local avatar sounds its own shots.
  if (dynamic_cast<const Player_Control*>(&owner) && owner.owned_here()) return;
  const Transform* child = owner.transform().find_child(kSourceChild);
  SoundSource* source = child ? child->object().get<SoundSource>() : nullptr;
  if (!source || !source->enabled() || !child->object().active()) return;
  // Cheapest first: most shots of a crowd end at the full budget. Unheard ones cost no voice.
  FireSoundBudget& budget = FireSoundBudget::of(engine);
  const double now = engine.clock().unscaled_time();
  if (source->is_playing() || budget.full(now) || !heard_from_camera(owner, *source)) return;
  if (budget.admit(now, owner.object().serial())) source->play();
}

}  // namespace rf
