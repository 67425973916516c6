#pragma once
// Where password hashing runs: off the request thread, a bounded number at once. `done` runs on
// the request thread after `work` finished. submit() is false when the queue is full.
#include <functional>

namespace rf::accounts {

class HashRunner {
 public:
  virtual ~HashRunner() = default;
  [[nodiscard]] virtual bool submit(std::function<void()> work, std::function<void()> done) = 0;
  virtual size_t queued() const = 0;
};

// Runs both at once, on the caller's thread (fuzzing and tests without sockets).
class InlineHashRunner : public HashRunner {
 public:
  [[nodiscard]] bool submit(std::function<void()> work, std::function<void()> done) override {
    work();
    done();
    return true;
  }
  size_t queued() const override { return 0; }
};

}  // namespace rf::accounts
