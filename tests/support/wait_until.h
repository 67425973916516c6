#pragma once
// Waiting for a condition in tests that drive real sockets: step the parties, ask, sleep about a
// millisecond, until the condition holds or a generous deadline passes (the machine may be loaded;
// the deadline only bounds a failing test, it never decides a passing one).
#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

namespace rf::test {

using WaitLimit = std::chrono::duration<double>;

// Runs `step` then asks `done`, about a millisecond apart, until `done` holds or `limit` of wall
// time passes; true when it held.
inline bool step_until(const std::function<void()>& step, const std::function<bool()>& done, WaitLimit limit) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
  for (;;) {
    if (step) step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Asks `done` (nothing to step: another thread does the work) until it holds or `limit` passes.
inline bool wait_until(const std::function<bool()>& done, WaitLimit limit = std::chrono::seconds(10)) {
  return step_until({}, done, limit);
}

// Peers that each own an `engine`: a frame of every engine per step.
template <class Peer>
bool run_until(std::initializer_list<Peer*> peers, const std::function<bool()>& done, double seconds = 30) {
  return step_until([&] { for (Peer* p : peers) p->engine.frame(); }, done, WaitLimit(seconds));
}

// Clients that each have `pump()`: every client pumped per step.
template <class Client>
bool pump_until(const std::vector<Client*>& clients, const std::function<bool()>& done,
                WaitLimit limit = std::chrono::seconds(20)) {
  return step_until([&] { for (Client* c : clients) c->pump(); }, done, limit);
}
template <class Client>
bool pump_until(std::initializer_list<Client*> clients, const std::function<bool()>& done,
                WaitLimit limit = std::chrono::seconds(20)) {
  return step_until([&] { for (Client* c : clients) c->pump(); }, done, limit);
}

}  // namespace rf::test
