#include "arena/fire_sound.h"

#include <cmath>
#include <memory>

#include "arena/Collector.h"
#include "arena/Player_Control.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/sound_source.h"

namespace rf {
namespace {

constexpr const char* kSourceChild = "Gunfire";

bool heard_from_camera(const Engine& engine, const SoundSource& source) {
  if (!(source.range > 0)) return true;
  const Camera* camera = engine.main_camera();
  if (!camera) return true;
  const Vec3 a = camera->transform().position(), b = source.transform().position();
  return std::hypot(a.x - b.x, a.y - b.y) < source.range;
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

bool FireSoundBudget::admit(double now, uint64_t who) {
  if (heard_lately(now, who)) {
    ++refused_;
    return false;
  }
  if (now - window_start_ >= settings_.window || now < window_start_) {
    window_start_ = now;
    in_window_ = 0;
  }
  if (in_window_ >= settings_.max_starts) {
    ++refused_;
    return false;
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
  // The checks before the budget cost no voice.
  if (source->is_playing() || !heard_from_camera(engine, *source)) return;
  if (!FireSoundBudget::of(engine).admit(engine.clock().unscaled_time(), owner.object().serial())) return;
  source->play();
}

}  // namespace rf
