#pragma once
// A sound source: play restarts the clip; it counts as playing for the clip's length of real time.
// Each play and stop is also handed to the sound module, when one is plugged in (SoundRequests in
// the engine's singletons); without one a source only keeps its own count and time.
#include <cstdint>
#include <string>
#include <vector>

#include "behaviour.h"

namespace rf {

class SoundSource : public PassiveComponent {
 public:
  std::string clip;
  float clip_length = 0.2f;  // seconds
  bool loop = false;
  float volume = 1;          // 0..1
  bool autoplay = false;     // plays whenever the object becomes active (music)
  // A play this soon (real seconds) after the last audible start leaves the clip running, so a
  // sound restarted every frame while a button is held stays a sound rather than a buzz.
  float restart_gap = 0;
  // World units from the main camera beyond which the sound is not heard (it fades out over that
  // distance, judged when it starts); 0: heard everywhere (music, the local player's own sounds).
  float range = 0;

  void play();
  void stop();
  bool is_playing() const;
  int play_count() const { return plays_; }

  // The sound module's voice for this source (0: none) and when it last started; only it writes these.
  uint32_t voice = 0;
  double voice_started = -1;

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  double playing_until_ = -1;
  int plays_ = 0;
};

// Play and stop requests since the sound module last took them, in call order. Bounded: beyond
// the limit a request is dropped and counted (a lost sound, never a stall).
struct SoundRequest {
  enum class Kind : uint8_t { Play, Stop };
  Kind kind = Kind::Play;
  Ref<SoundSource> source;  // Play
  uint32_t voice = 0;       // Stop: the voice to end (the source may be gone by the time it is read)
};

class SoundRequests {
 public:
  explicit SoundRequests(size_t limit = 512) : limit_(limit) {}
  void push(SoundRequest request);
  // Moves the pending requests into `out` (cleared first); the two buffers swap, so neither reallocates.
  void take(std::vector<SoundRequest>& out);
  uint64_t dropped() const { return dropped_; }

 private:
  size_t limit_;
  std::vector<SoundRequest> pending_;
  uint64_t dropped_ = 0;
};

}  // namespace rf
