// The browser build's audio device: OpenAL buffers queued on one source. open_audio_or_silence
// (the desktop opens SDL's device there) opens it, or falls back to silence.
#include "openal_audio_output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <emscripten.h>

#include <vector>

#include "platform/sound/sdl_audio_output.h"

namespace rf::sound {
namespace {

// emscripten's OpenAL resumes a suspended context on keydown, mousedown and touchstart; phones
// let a page start sound only when a touch ends, so the end of a touch, a click and a pointer
// release resume it as well.
EM_JS(void, rf_resume_audio_on_gesture, (), {
  if (typeof document === 'undefined') return;
  var resume = function() {
    for (var id in AL.contexts) {
      var ctx = AL.contexts[id];
      if (ctx && ctx.audioCtx && ctx.audioCtx.state === 'suspended') ctx.audioCtx.resume();
    }
  };
  ['touchend', 'pointerup', 'click', 'keydown'].forEach(function(name) {
    document.addEventListener(name, resume, true);
  });
});

class OpenAlDevice final : public BufferDevice {
 public:
  ~OpenAlDevice() override {
    if (context_) {
      alSourceStop(source_);
      alDeleteSources(1, &source_);
      if (!buffers_.empty()) alDeleteBuffers(ALsizei(buffers_.size()), buffers_.data());
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
  }

  bool open(const StreamSettings& s, std::string& error) {
    rate_ = s.rate;
    device_ = alcOpenDevice(nullptr);
    if (!device_) {
      error = "no audio device (the page has no Web Audio)";
      return false;
    }
    const ALCint attributes[] = {ALC_FREQUENCY, s.rate, 0};
    context_ = alcCreateContext(device_, attributes);
    if (!context_ || !alcMakeContextCurrent(context_)) {
      error = "the browser refused an audio context";
      return false;
    }
    alGetError();
    alGenSources(1, &source_);
    buffers_.resize(s.buffers);
    alGenBuffers(ALsizei(buffers_.size()), buffers_.data());
    if (alGetError() != AL_NO_ERROR) {
      buffers_.clear();
      error = "OpenAL could not make its buffers";
      return false;
    }
    free_ = buffers_;
    rf_resume_audio_on_gesture();
    return true;
  }

  size_t reclaim() override {
    ALint done = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &done);
    size_t n = 0;
    for (; done > 0; --done, ++n) {
      ALuint b = 0;
      alSourceUnqueueBuffers(source_, 1, &b);
      free_.push_back(b);
    }
    return n;
  }

  bool queue(const int16_t* samples, size_t frames) override {
    if (free_.empty()) return false;
    const ALuint b = free_.back();
    alGetError();
    alBufferData(b, AL_FORMAT_STEREO16, samples, ALsizei(frames * 2 * sizeof(int16_t)), rate_);
    alSourceQueueBuffers(source_, 1, &b);
    if (alGetError() != AL_NO_ERROR) return false;
    free_.pop_back();
    return true;
  }

  bool playing() const override {
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }
  void play() override { alSourcePlay(source_); }
  std::string_view name() const override { return "openal"; }

 private:
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  ALuint source_ = 0;
  ALsizei rate_ = 44100;
  std::vector<ALuint> buffers_, free_;
};

}  // namespace

std::unique_ptr<AudioOutput> open_openal_audio(const StreamSettings& settings, std::string& error) {
  auto device = std::make_unique<OpenAlDevice>();
  if (!device->open(settings, error)) return nullptr;
  return std::make_unique<StreamedAudioOutput>(std::move(device), settings);
}

std::unique_ptr<AudioOutput> open_sdl_audio(const SdlAudioSettings&, std::string& error) {
  error = "the browser build plays through OpenAL, not SDL";
  return nullptr;
}

std::unique_ptr<AudioOutput> open_audio_or_silence(const SdlAudioSettings& settings,
                                                   const std::function<void(std::string_view)>& note) {
  StreamSettings s;
  s.rate = settings.rate;
  s.max_voices = settings.max_voices;
  std::string error;
  if (auto out = open_openal_audio(s, error)) return out;
  if (note) note(error + "; running silent");
  return std::make_unique<NullAudioOutput>(settings.rate);
}

}  // namespace rf::sound
