#pragma once
// Named invocations (after a delay, repeating) and waiting routines, all owned by a behaviour.
// Game-time items stand still at time scale 0; real-time waits run on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "frame_clock.h"
#include "routine.h"

namespace rf {

class Behaviour;

class Scheduler {
 public:
  explicit Scheduler(const FrameClock& clock) : clock_(clock) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs `fn` once after `delay` seconds of game time. A negative period means no repeat.
  void after(const Behaviour* owner, std::string name, float delay, std::function<void()> fn);
  // Runs `fn` after `delay`, then every `period` seconds of game time.
  void every(const Behaviour* owner, std::string name, float delay, float period, std::function<void()> fn);
  bool is_pending(const Behaviour* owner, std::string_view name) const;
  void cancel(const Behaviour* owner, std::string_view name);

  // Takes over a routine that has run to its first wait (or finished).
  void start(const Behaviour* owner, Routine routine);
  void stop_routines(const Behaviour* owner);
  // Drops everything the behaviour owns (it is being destroyed).
  void forget(const Behaviour* owner);

  // Runs due invocations, then resumes routines whose wait has run out.
  void run_due();

  size_t pending_invocations() const;
  size_t live_routines() const { return routines_.size(); }

 private:
  struct Invocation {
    const Behaviour* owner;
    std::string name;
    double due;
    float period;  // < 0: once
    uint64_t seq;
    std::function<void()> fn;
    bool cancelled = false;
  };
  struct Waiting {
    const Behaviour* owner;
    Routine::Handle handle;
    WaitKind kind;
    double wake;  // game or unscaled time, or frame number
  };
  void schedule(Routine::Handle h, const Behaviour* owner);
  void run_invocations();
  void run_routines();
  bool wait_over(const Waiting& w) const;

  const FrameClock& clock_;
  // Behaviours that ever scheduled something: forgetting any other one costs nothing, which keeps
  // the teardown of many short-lived objects linear.
  std::unordered_set<const Behaviour*> owners_;
  std::vector<std::unique_ptr<Invocation>> invocations_;
  std::vector<Waiting> routines_;
  std::vector<Waiting> resuming_;  // routines being resumed this frame
  uint64_t next_seq_ = 0;
};

}  // namespace rf
