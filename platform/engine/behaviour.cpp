/*
 * Applies enable changes to a component and passes its timers and routines to the engine's
 * scheduler, with the component itself as their owner.
 */
#include "behaviour.h"

#include "engine.h"

namespace rf {

void Behaviour::set_enabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  // Before creation, or on an inactive object, only the flag changes and no hook runs.
  if (!created_ || !object_->active()) return;
  if (on)
    on_enable();
  else
    on_disable();
}

void Behaviour::after(std::string name, float delay, std::function<void()> fn) {
  engine().scheduler().after(this, std::move(name), delay, std::move(fn));
}

void Behaviour::every(std::string name, float delay, float period, std::function<void()> fn) {
  engine().scheduler().every(this, std::move(name), delay, period, std::move(fn));
}

bool Behaviour::is_pending(std::string_view name) const { return engine().scheduler().is_pending(this, name); }

void Behaviour::cancel(std::string_view name) { engine().scheduler().cancel(this, name); }

void Behaviour::start_routine(Routine routine) { engine().scheduler().start(this, std::move(routine)); }

void Behaviour::expose(std::string name, std::function<void()> fn) { actions_.emplace_back(std::move(name), std::move(fn)); }

bool Behaviour::run_action(std::string_view name) {
  for (auto& [n, fn] : actions_)
    if (n == name) {
      // The action may call expose() and so reallocate actions_, which would destroy the function
      // while it runs; the copy survives that.
      auto copy = fn;
      copy();
      return true;
    }
  return false;
}

}  // namespace rf
