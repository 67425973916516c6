#pragma once
// A sound source: play restarts the clip; it counts as playing for the clip's length of real time.
#include <string>

#include "behaviour.h"

namespace rf {

class SoundSource : public PassiveComponent {
 public:
  std::string clip;
  float clip_length = 0.2f;  // seconds
  bool loop = false;

  void play();
  void stop() { playing_until_ = -1; }
  bool is_playing() const;
  int play_count() const { return plays_; }

 private:
  double playing_until_ = -1;
  int plays_ = 0;
};

}  // namespace rf
