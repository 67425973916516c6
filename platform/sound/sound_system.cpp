/*
 * Turns queued plays and stops into mixer commands, one batch per frame. Game code fills the
 * shared request queue, which the constructor publishes among the engine's singletons; after_frame
 * drains it, lets start decide for each play, and submits the collected commands together. Voice
 * numbers are handed out here and stored on the source, so a later play can stop or keep the voice
 * before it.
 */
#include "sound_system.h"

#include <cmath>
#include <filesystem>

#include "platform/engine/camera.h"

namespace rf::sound {

// With range 10 and a source 3 across and 4 up from the camera, the distance is 5 and the gain
// 0.5. The negated test also treats a NaN range as unranged.
float distance_gain(const Engine& engine, const SoundSource& source) {
  if (!(source.range > 0)) return 1;
  const Camera* camera = engine.main_camera();
  if (!camera) return 1;
  const Vec3 a = camera->transform().position(), b = source.transform().position();
  const float d = std::hypot(a.x - b.x, a.y - b.y);
  return d >= source.range ? 0.0f : 1.0f - d / source.range;
}

// Members are initialised in declaration order: clips_ asks output_ for its sample rate, so
// output_ must stay declared before it. The engine is kept by reference and used again in the
// destructor, so it must outlive this object.
SoundSystem::SoundSystem(Engine& engine, std::unique_ptr<AudioOutput> output, SoundSettings settings)
    : engine_(engine),
      output_(output ? std::move(output) : std::make_unique<NullAudioOutput>()),
      settings_(settings),
      clips_((std::filesystem::path(engine.content().root()) / "sounds").string(), output_->sample_rate(),
             settings.clips),
      requests_(std::make_shared<SoundRequests>(settings.max_requests_per_frame)) {
  engine.singletons().set(requests_);
  set_master_volume(settings.master_volume);
}

SoundSystem::~SoundSystem() {
  engine_.singletons().clear(requests_.get());
  output_->submit({MixCommand{MixCommand::Op::StopAll}});
}

void SoundSystem::set_master_volume(float volume) {
  settings_.master_volume = Mixer::clamp_volume(volume);
  output_->submit({MixCommand{MixCommand::Op::MasterVolume, 0, nullptr, settings_.master_volume}});
}

SoundStats SoundSystem::stats() const {
  SoundStats s = stats_;
  s.dropped = requests_->dropped();
  s.output = output_->stats();
  return s;
}

void SoundSystem::start(Engine& engine, SoundSource& source) {
  const double now = engine.clock().unscaled_time();
  // With a gap of 0.1, a play at 2.05 leaves a voice started at 2.00 running. The clock is
  // unscaled, so slow motion does not stretch the gap.
  if (source.voice != 0 && source.restart_gap > 0 && now - source.voice_started < source.restart_gap) {
    ++stats_.kept_running;
    return;
  }
  std::string error;
  std::shared_ptr<const SoundClip> clip = clips_.get(source.clip, error);
  if (!error.empty()) engine.log().error(error);
  if (source.voice != 0) commands_.push_back({MixCommand::Op::Stop, source.voice});
  // Cleared before the early returns below, so a play that starts nothing leaves no old voice
  // number on the source.
  source.voice = 0;
  if (!clip) {
    ++stats_.silent;
    return;
  }
  const float volume = source.volume * distance_gain(engine, source);
  // A source out of range gets no voice at all; its gain is worked out here once, at the start.
  if (volume <= 0) return;
  if (++next_voice_ == 0) ++next_voice_;  // 0 means "no voice"
  commands_.push_back({MixCommand::Op::Play, next_voice_, std::move(clip), volume, source.loop});
  source.voice = next_voice_;
  source.voice_started = now;
  ++stats_.started;
}

void SoundSystem::after_frame(Engine& engine) {
  requests_->take(taken_);
  if (taken_.empty()) return;
  commands_.clear();
  for (SoundRequest& r : taken_) {
    if (r.kind == SoundRequest::Kind::Stop) {
      // Uses the voice number saved in the request, so a stop still works when its source is gone.
      commands_.push_back({MixCommand::Op::Stop, r.voice});
      continue;
    }
    SoundSource* s = r.source.get();
    if (!s || !s->enabled() || s->object().marked_for_destroy() || !s->object().active()) continue;
    start(engine, *s);
  }
  taken_.clear();  // drops the handles now rather than at the next frame
  if (!commands_.empty()) output_->submit(commands_);
}

}  // namespace rf::sound
