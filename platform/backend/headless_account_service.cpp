#include "platform/backend/headless_account_service.h"

namespace rf::backend {

void HeadlessAccountService::refuse(Completion done) {
  if (!done) return;
  if (pending_.size() >= settings_.max_pending) {
    done(false, kNotInitialised);
    return;
  }
  pending_.push_back(std::move(done));
}

void HeadlessAccountService::deliver_completions() {
  // Only what was pending when delivery began: a completion that calls again waits for the next frame.
  for (size_t n = pending_.size(); n > 0 && !pending_.empty(); --n) {
    Completion done = std::move(pending_.front());
    pending_.pop_front();
    done(false, kNotInitialised);
  }
}

}  // namespace rf::backend
