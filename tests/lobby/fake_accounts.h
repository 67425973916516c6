#pragma once
// An accounts client whose state the test sets and whose calls it answers when it delivers them.
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/account_service.h"

namespace rf::test {

struct FakeAccounts : backend::AccountService {
  struct Call {
    std::string what, user, password, email;
  };
  bool ready = true;
  backend::LocalUser user;
  backend::LocalUser account;  // what a successful login makes the local user
  std::vector<Call> calls;
  std::vector<backend::CustomData> sent;
  std::vector<std::function<void()>> waiting;
  bool answer_ok = true;
  std::string error = "refused";
  std::string code = "name_taken";  // the refusal's code
  // When set, the data the service confirmed is tracked apart from the local user's (as a real
  // client does); otherwise the local user's data counts as confirmed.
  bool track_stored = false;
  backend::CustomData stored;
  bool kept_session = false;  // a session of an earlier run to resume
  backend::CallResult resume_answer{.ok = true};

  bool initialised() const override { return ready; }
  backend::LocalUser& local_user() override { return user; }
  const backend::CustomData& stored_data() override { return track_stored ? stored : user.custom_data; }
  void update_user(backend::Completion done) override {
    sent.push_back(user.custom_data);
    const backend::CallResult r = result();
    waiting.push_back([this, data = user.custom_data, done = std::move(done), r] {
      if (r.ok) stored = data;
      if (done) done(r.ok, r.error);
    });
  }
  bool has_saved_session() const override { return kept_session; }
  void resume_session(backend::Reply done) override {
    calls.push_back({"resume", "", "", ""});
    waiting.push_back([this, done = std::move(done)] {
      if (resume_answer.ok) {
        user = account;
        stored = account.custom_data;
      }
      if (!resume_answer.ok && !backend::transient(resume_answer)) kept_session = false;
      done(resume_answer);
    });
  }
  void register_user(const std::string& name, const std::string& password, const std::string& email,
                     backend::Reply done) override {
    calls.push_back({"register", name, password, email});
    queue(std::move(done));
  }
  void log_in(const std::string& name, const std::string& password, backend::Reply done) override {
    calls.push_back({"login", name, password, ""});
    const backend::CallResult r = result();
    waiting.push_back([this, r, done = std::move(done)] {
      if (r.ok) user = account;
      done(r);
    });
  }
  void reset_password(const std::string& name, backend::Reply done) override {
    calls.push_back({"reset", name, "", ""});
    queue(std::move(done));
  }
  void confirm_reset(const std::string& name, const std::string& reset_code, const std::string& password,
                     backend::Reply done) override {
    calls.push_back({"confirm_reset", name, password, reset_code});
    queue(std::move(done));
  }
  void log_out(backend::Completion done) override {
    calls.push_back({"logout", user.user_name, "", ""});
    user = backend::LocalUser{};
    if (done) waiting.push_back([done] { done(true, {}); });
  }
  void deliver_completions() override {
    auto now = std::move(waiting);
    waiting.clear();
    for (auto& run : now) run();
  }

 private:
  backend::CallResult result() const {
    return answer_ok ? backend::CallResult{.ok = true} : backend::CallResult{.error = error, .code = code, .status = 400};
  }
  void queue(backend::Reply done) {
    waiting.push_back([done = std::move(done), r = result()] { done(r); });
  }
};

}  // namespace rf::test
