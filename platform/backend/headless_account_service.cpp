#include "platform/backend/headless_account_service.h"

namespace rf::backend {
namespace {

CallResult refusal() {
  return CallResult{.error = HeadlessAccountService::kNotInitialised, .code = code::kNotInitialised};
}

Reply as_reply(Completion done) {
  if (!done) return {};
  return [done = std::move(done)](const CallResult& r) { done(r.ok, r.error); };
}

}  // namespace

void HeadlessAccountService::update_user(Completion done) { refuse(as_reply(std::move(done))); }

void HeadlessAccountService::log_out(Completion done) {
  user_ = LocalUser{};
  refuse(as_reply(std::move(done)));
}

void HeadlessAccountService::refuse(Reply done) {
  if (!done) return;
  if (pending_.size() >= settings_.max_pending) {
    done(refusal());
    return;
  }
  pending_.push_back(std::move(done));
}

void HeadlessAccountService::deliver_completions() {
  // Only what was pending when delivery began: a completion that calls again waits for the next frame.
  for (size_t n = pending_.size(); n > 0 && !pending_.empty(); --n) {
    Reply done = std::move(pending_.front());
    pending_.pop_front();
    done(refusal());
  }
}

}  // namespace rf::backend
