/*
 * Turns commands into a table of voices and sums those voices into clipped 16-bit stereo. apply()
 * edits the table between calls of mix(), which works in chunks through one float accumulator and
 * drops finished voices as it goes. Removal moves the last voice into the gap, so table order
 * means nothing and age alone tells which voice started first.
 */
#include "mixer.h"

#include <algorithm>
#include <cmath>

namespace rf::sound {

Mixer::Mixer(size_t max_voices) : max_voices_(std::max<size_t>(1, max_voices)) { voices_.reserve(max_voices_); }

// std::clamp would pass NaN through and spoil the whole sum, so non-finite volumes become silence.
float Mixer::clamp_volume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void Mixer::apply(const MixCommand& c) {
  switch (c.op) {
    case MixCommand::Op::Play: start(c); break;
    case MixCommand::Op::Stop: stop(c.voice); break;
    case MixCommand::Op::StopAll: voices_.clear(); break;
    case MixCommand::Op::MasterVolume: master_ = clamp_volume(c.volume); break;
  }
}

bool Mixer::playing(uint32_t voice) const {
  return std::any_of(voices_.begin(), voices_.end(), [voice](const Voice& v) { return v.id == voice; });
}

void Mixer::start(const MixCommand& c) {
  // An empty clip must not get in: looping, it would keep add_voice in its loop forever.
  if (!c.clip || c.clip->frames() == 0 || c.voice == 0) return;
  if (voices_.size() >= max_voices_) {
    // Room is made by cutting the oldest one-shot; music and other loops are never cut.
    auto oldest = voices_.end();
    for (auto it = voices_.begin(); it != voices_.end(); ++it)
      if (!it->loop && (oldest == voices_.end() || it->age < oldest->age)) oldest = it;
    if (oldest == voices_.end()) {
      ++refused_;
      return;
    }
    *oldest = std::move(voices_.back());
    voices_.pop_back();
    ++stolen_;
  }
  // The table is below max_voices_ here, so this stays within the reserved capacity and does not
  // allocate.
  voices_.push_back({c.voice, c.clip, 0, clamp_volume(c.volume), c.loop, next_age_++});
}

void Mixer::stop(uint32_t voice) {
  for (size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].id == voice) {
      voices_[i] = std::move(voices_.back());
      voices_.pop_back();
      return;
    }
}

bool Mixer::add_voice(Voice& v, size_t frames) {
  const SoundClip& clip = *v.clip;
  const size_t length = clip.frames();
  const int16_t* s = clip.samples.data();
  // Scales samples to -1..1 and applies the volume: 16384 at volume 0.5 adds 0.25.
  const float gain = v.volume / 32768.0f;
  size_t done = 0;
  while (done < frames) {
    if (v.position >= length) {
      if (!v.loop) return false;
      v.position = 0;
    }
    const size_t n = std::min(frames - done, length - v.position);
    float* a = acc_.data() + 2 * done;
    if (clip.channels == 1) {
      const int16_t* p = s + v.position;
      for (size_t i = 0; i < n; ++i) {
        const float x = p[i] * gain;
        a[2 * i] += x;
        a[2 * i + 1] += x;
      }
    } else {
      const int16_t* p = s + 2 * v.position;
      for (size_t i = 0; i < 2 * n; ++i) a[i] += p[i] * gain;
    }
    v.position += n;
    done += n;
  }
  // A one-shot that ends exactly with the chunk is freed now, not in the next one.
  return v.loop || v.position < length;
}

void Mixer::mix(int16_t* out, size_t frames) {
  while (frames > 0) {
    const size_t n = std::min(frames, kChunkFrames);
    std::fill_n(acc_.begin(), 2 * n, 0.0f);
    for (size_t i = 0; i < voices_.size();) {
      if (add_voice(voices_[i], n)) {
        ++i;
      } else {
        // The index stays put, because the voice moved into this slot has not been mixed yet.
        voices_[i] = std::move(voices_.back());
        voices_.pop_back();
      }
    }
    for (size_t i = 0; i < 2 * n; ++i)
      out[i] = static_cast<int16_t>(std::clamp(acc_[i] * master_, -1.0f, 1.0f) * 32767.0f);
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace rf::sound
