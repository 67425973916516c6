#include "input_queue.h"

#include <utility>

namespace rf::window {

void InputQueue::push(InputEvent e) {
  using Kind = InputEvent::Kind;
  if (e.kind == Kind::pointer_move && !events_.empty()) {
    InputEvent& last = events_.back();
    if (last.kind == Kind::pointer_move && last.pointer_kind == e.pointer_kind && last.pointer == e.pointer) {
      last = std::move(e);
      return;
    }
  }
  if (events_.size() >= capacity_) {
    dropped_ += events_.size();
    events_.clear();
    events_.push_back(InputEvent::of(Kind::focus_lost));
  }
  events_.push_back(std::move(e));
}

std::vector<InputEvent> InputQueue::take() {
  std::vector<InputEvent> out;
  out.swap(events_);
  return out;
}

}  // namespace rf::window
