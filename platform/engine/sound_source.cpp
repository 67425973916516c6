/*
 * Times playback by the unscaled clock and queues requests for the sound module. A source works
 * out when its clip ends and, if a SoundRequests singleton exists, pushes a request that take()
 * later hands over in a batch.
 */
#include "sound_source.h"

#include "engine.h"

namespace rf {

void SoundSource::play() {
  ++plays_;
  playing_until_ = loop ? 1e300 : engine().clock().unscaled_time() + clip_length;
  if (auto* q = engine().singletons().get<SoundRequests>()) q->push({SoundRequest::Kind::Play, ref_to(this), 0});
}

void SoundSource::stop() {
  playing_until_ = -1;
  if (voice == 0) return;
  if (auto* q = engine().singletons().get<SoundRequests>()) q->push({SoundRequest::Kind::Stop, {}, voice});
  // Zeroed so that a further stop, such as destroy after disable, queues no second request.
  voice = 0;
}

bool SoundSource::is_playing() const {
  return clip_length > 0 && engine().clock().unscaled_time() < playing_until_;
}

void SoundSource::on_enable() {
  if (autoplay) play();
}

void SoundSource::on_disable() { stop(); }

void SoundSource::on_destroy() { stop(); }

void SoundRequests::push(SoundRequest request) {
  if (pending_.size() >= limit_) {
    ++dropped_;
    return;
  }
  pending_.push_back(std::move(request));
}

void SoundRequests::take(std::vector<SoundRequest>& out) {
  out.clear();
  out.swap(pending_);
}

}  // namespace rf
