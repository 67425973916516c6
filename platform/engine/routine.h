#pragma once
// Waiting routines: C++20 coroutines that run on the main thread and pause on game-time,
// real-time or next-frame waits. A routine starts at once and runs to its first wait; the
// engine's scheduler resumes it when the wait is over and drops it with its behaviour.
//
//   Routine CreBox() { for (;;) { ...; co_await wait_seconds(0.3f); } }
//   start_routine(CreBox());
#include <coroutine>
#include <exception>
#include <utility>

namespace rf {

enum class WaitKind { none, game_seconds, real_seconds, next_frame };

struct WaitRequest {
  WaitKind kind = WaitKind::none;
  float seconds = 0;
};

class Routine {
 public:
  struct promise_type {
    WaitRequest wait;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() { reset(); }

  bool done() const { return !handle_ || handle_.done(); }
  Handle release() { return std::exchange(handle_, {}); }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

struct WaitAwaiter {
  WaitRequest request;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept { h.promise().wait = request; }
  void await_resume() const noexcept {}
};

// Waits this many seconds of game time (stands still at time scale 0).
inline WaitAwaiter wait_seconds(float s) { return {{WaitKind::game_seconds, s}}; }
// Waits this many seconds of unscaled (real) time.
inline WaitAwaiter wait_real_seconds(float s) { return {{WaitKind::real_seconds, s}}; }
// Waits until the next frame's routine step.
inline WaitAwaiter next_frame() { return {{WaitKind::next_frame, 0}}; }

}  // namespace rf
