#pragma once
// The account client while no accounts service is configured: never initialised, the local user
// stays offline, no session is kept, and every call completes (at the next delivery) with a
// failure saying so.
#include <cstddef>
#include <deque>

#include "platform/backend/account_service.h"

namespace rf::backend {

struct HeadlessAccountSettings {
  // Completions waiting for delivery; a call beyond this completes at once instead of growing the queue.
  size_t max_pending = 256;
};

class HeadlessAccountService : public AccountService {
 public:
  static constexpr const char* kNotInitialised = "not initialised";

  explicit HeadlessAccountService(HeadlessAccountSettings settings = {}) : settings_(settings) {}

  bool initialised() const override { return false; }
  LocalUser& local_user() override { return user_; }
  void update_user(Completion done) override;
  void register_user(const std::string&, const std::string&, const std::string&, Reply done) override {
    refuse(std::move(done));
  }
  void log_in(const std::string&, const std::string&, Reply done) override { refuse(std::move(done)); }
  void reset_password(const std::string&, Reply done) override { refuse(std::move(done)); }
  void confirm_reset(const std::string&, const std::string&, const std::string&, Reply done) override {
    refuse(std::move(done));
  }
  void resume_session(Reply done) override { refuse(std::move(done)); }
  void log_out(Completion done) override;
  void deliver_completions() override;

  size_t pending() const { return pending_.size(); }

 private:
  void refuse(Reply done);

  HeadlessAccountSettings settings_;
  LocalUser user_;
  std::deque<Reply> pending_;
};

}  // namespace rf::backend
