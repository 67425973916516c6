#include "streamed_audio_output.h"

#include <algorithm>
#include <chrono>

namespace rf::sound {

StreamedAudioOutput::StreamedAudioOutput(std::unique_ptr<BufferDevice> device, const StreamSettings& settings)
    : settings_(settings), device_(std::move(device)), mixer_(settings.max_voices) {
  settings_.buffers = std::max<size_t>(settings_.buffers, 1);
  settings_.buffer_frames = std::max<size_t>(settings_.buffer_frames, 1);
  scratch_.resize(2 * settings_.buffer_frames);
}

void StreamedAudioOutput::submit(const std::vector<MixCommand>& commands) {
  for (const MixCommand& c : commands) mixer_.apply(c);
  // A device can only give back what it was given.
  queued_ -= std::min(device_->reclaim(), queued_);
  refill();
  if (queued_ > 0 && !device_->playing()) {
    if (started_) ++underruns_;  // it played everything it had: the page's frames came too late
    device_->play();
    started_ = true;
  }
}

void StreamedAudioOutput::refill() {
  while (queued_ < settings_.buffers) {
    const auto t0 = std::chrono::steady_clock::now();
    mixer_.mix(scratch_.data(), settings_.buffer_frames);
    last_us_ = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    ++mixed_;
    // A refused buffer is lost (its voices have moved on); the next frame tries again.
    if (!device_->queue(scratch_.data(), settings_.buffer_frames)) {
      ++refused_;
      return;
    }
    ++queued_;
  }
}

AudioOutputStats StreamedAudioOutput::stats() const {
  AudioOutputStats s;
  s.mixer = mixer_.stats();
  s.callbacks = mixed_;
  s.last_callback_us = last_us_;
  s.underruns = underruns_;
  s.buffers_refused = refused_;
  return s;
}

}  // namespace rf::sound
