#pragma once
// Input events waiting for the next frame, for a back end whose events arrive between frames (the
// browser's callbacks). Bounded: a pointer's moves in a row keep only the latest, and a queue that
// fills up anyway (the frames stalled) drops what it held for one focus_lost, so that nothing stays
// held for want of a lost release.
#include <cstddef>
#include <vector>

#include "input_event.h"

namespace rf::window {

class InputQueue {
 public:
  explicit InputQueue(size_t capacity = 256) : capacity_(capacity < 2 ? 2 : capacity) {}

  void push(InputEvent event);
  // Every queued event, oldest first; the queue is empty after.
  std::vector<InputEvent> take();
  size_t size() const { return events_.size(); }
  size_t capacity() const { return capacity_; }
  // Events dropped because the queue was full, since the start.
  size_t dropped() const { return dropped_; }

 private:
  size_t capacity_;
  size_t dropped_ = 0;
  std::vector<InputEvent> events_;
};

}  // namespace rf::window
