#pragma once
// Problems met while drawing (a missing font, a broken picture), each reported once by whoever
// met it. Kept for inspection up to a bound, and handed out once to be logged.
#include <string>
#include <utility>
#include <vector>

namespace rf::render {

class ProblemList {
 public:
  static constexpr size_t kKeep = 200;  // older lines beyond this are forgotten, newer are kept

  void report(std::string line) {
    if (all_.size() >= kKeep) all_.erase(all_.begin());
    all_.push_back(line);
    if (unread_.size() < kKeep) unread_.push_back(std::move(line));
  }
  const std::vector<std::string>& all() const { return all_; }
  // The lines reported since the last call.
  std::vector<std::string> take_unread() { return std::exchange(unread_, {}); }

 private:
  std::vector<std::string> all_, unread_;
};

}  // namespace rf::render
