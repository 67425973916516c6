#include "sound_source.h"

#include "engine.h"

namespace rf {

void SoundSource::play() {
  ++plays_;
  playing_until_ = loop ? 1e300 : engine().clock().unscaled_time() + clip_length;
}

bool SoundSource::is_playing() const {
  return clip_length > 0 && engine().clock().unscaled_time() < playing_until_;
}

}  // namespace rf
