/*
 * Runs delayed calls and coroutines when the frame clock says they are due. The public calls only
 * fill two lists; run_due() then fires the due invocations in time order and resumes the ready
 * routines, putting each unfinished one back with its new wait. A call or routine may start,
 * cancel or stop others while it runs, so cancelling only marks an entry, and routines being
 * resumed sit in a separate list. Routine handles are owned here and destroyed when a routine
 * finishes, is stopped or the scheduler goes.
 */
#include "scheduler.h"

#include <algorithm>

namespace rf {
namespace {
// Frame times are sums of a fixed step; a little slack keeps "after 1 s" on the 60th frame at 60 Hz.
constexpr double kSlack = 1e-7;
}  // namespace

Scheduler::~Scheduler() {
  for (auto& w : routines_) w.handle.destroy();
  for (auto& w : resuming_)
    if (w.handle) w.handle.destroy();
}

void Scheduler::after(const Behaviour* owner, std::string name, float delay, std::function<void()> fn) {
  every(owner, std::move(name), delay, -1.0f, std::move(fn));
}

void Scheduler::every(const Behaviour* owner, std::string name, float delay, float period,
                      std::function<void()> fn) {
  auto inv = std::make_unique<Invocation>();
  if (owner) owners_.insert(owner);
  inv->owner = owner;
  inv->name = std::move(name);
  // A negative delay counts as zero, which makes the call due at the next run_due() even if game
  // time stands still.
  inv->due = clock_.time() + std::max(0.0f, delay);
  inv->period = period;
  inv->seq = next_seq_++;
  inv->fn = std::move(fn);
  invocations_.push_back(std::move(inv));
}

bool Scheduler::is_pending(const Behaviour* owner, std::string_view name) const {
  return std::any_of(invocations_.begin(), invocations_.end(), [&](const auto& inv) {
    return !inv->cancelled && inv->owner == owner && inv->name == name;
  });
}

void Scheduler::cancel(const Behaviour* owner, std::string_view name) {
  // Only marked, not erased: run_invocations() may be holding pointers to these entries and sweeps
  // them when its loop is over.
  for (auto& inv : invocations_)
    if (inv->owner == owner && inv->name == name) inv->cancelled = true;
}

size_t Scheduler::pending_invocations() const {
  return static_cast<size_t>(
      std::count_if(invocations_.begin(), invocations_.end(), [](const auto& i) { return !i->cancelled; }));
}

void Scheduler::start(const Behaviour* owner, Routine routine) {
  Routine::Handle h = routine.release();
  if (!h) return;
  if (h.done()) {
    h.destroy();
    return;
  }
  if (owner) owners_.insert(owner);
  schedule(h, owner);
}

void Scheduler::schedule(Routine::Handle h, const Behaviour* owner) {
  const WaitRequest req = h.promise().wait;
  Waiting w{owner, h, req.kind, 0};
  switch (req.kind) {
    case WaitKind::game_seconds: w.wake = clock_.time() + req.seconds; break;
    case WaitKind::real_seconds: w.wake = clock_.unscaled_time() + req.seconds; break;
    case WaitKind::next_frame:
    // Stores the current frame, and wait_over() asks for a later one: a wait begun in frame 10
    // ends in frame 11 at the earliest.
    case WaitKind::none: w.kind = WaitKind::next_frame; w.wake = static_cast<double>(clock_.frame()); break;
  }
  routines_.push_back(w);
}

void Scheduler::stop_routines(const Behaviour* owner) {
  auto it = std::remove_if(routines_.begin(), routines_.end(), [&](Waiting& w) {
    if (w.owner != owner) return false;
    w.handle.destroy();
    return true;
  });
  routines_.erase(it, routines_.end());
  // Entries here are nulled, not erased, because run_routines() may be walking this list by index.
  for (Waiting& w : resuming_)
    if (w.owner == owner && w.handle) {
      w.handle.destroy();
      w.handle = {};
    }
}

void Scheduler::forget(const Behaviour* owner) {
  if (owners_.erase(owner) == 0) return;
  for (auto& inv : invocations_)
    if (inv->owner == owner) inv->cancelled = true;
  stop_routines(owner);
}

void Scheduler::run_due() {
  run_invocations();
  run_routines();
}

void Scheduler::run_invocations() {
  const double now = clock_.time() + kSlack;
  std::vector<Invocation*> due;
  for (auto& inv : invocations_)
    if (!inv->cancelled && inv->due <= now) due.push_back(inv.get());
  std::sort(due.begin(), due.end(), [](auto* a, auto* b) { return a->due != b->due ? a->due < b->due : a->seq < b->seq; });
  for (Invocation* inv : due) {
    if (inv->cancelled) continue;  // cancelled by an earlier one this frame
    if (inv->period < 0) {
      inv->cancelled = true;
    } else {
      // Repeats keep their phase; at most one run per frame.
      inv->due += std::max(inv->period, 1e-6f);
      // With period 0.5, a call due at 1.0 but run at 1.01 is next due at 1.5. With period 0.1 and
      // a run at 1.5, the step to 1.1 is already past, so the next is 1.6 and the missed runs are
      // dropped.
      if (inv->due <= now) inv->due = clock_.time() + std::max(inv->period, 1e-6f);
    }
    auto fn = inv->fn;  // the call may add invocations and reallocate the list
    fn();
  }
  invocations_.erase(std::remove_if(invocations_.begin(), invocations_.end(), [](auto& i) { return i->cancelled; }),
                     invocations_.end());
}

bool Scheduler::wait_over(const Waiting& w) const {
  switch (w.kind) {
    case WaitKind::game_seconds: return clock_.time() + kSlack >= w.wake;
    case WaitKind::real_seconds: return clock_.unscaled_time() + kSlack >= w.wake;
    default: return static_cast<double>(clock_.frame()) > w.wake;
  }
}

void Scheduler::run_routines() {
  std::vector<Waiting>& ready = resuming_;
  auto split = std::stable_partition(routines_.begin(), routines_.end(), [&](const Waiting& w) { return !wait_over(w); });
  // Ready routines leave routines_ before any is resumed, since a resumed routine may start others
  // and grow that list.
  ready.assign(split, routines_.end());
  routines_.erase(split, routines_.end());
  for (size_t i = 0; i < ready.size(); ++i) {
    Waiting& w = ready[i];
    if (!w.handle) continue;  // stopped by an earlier routine this frame
    w.handle.resume();
    if (w.handle.done()) {
      w.handle.destroy();
    } else {
      schedule(w.handle, w.owner);
    }
    // The handle is now destroyed or back in routines_; left here, stop_routines() or the
    // destructor would destroy it a second time.
    w.handle = {};
  }
  ready.clear();
}

}  // namespace rf
