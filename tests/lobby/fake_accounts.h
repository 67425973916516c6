/*
 * Records account requests as they arrive and holds back their answers until deliver_completions
 * is called, so a test decides what is answered and can look at the state in between. A request
 * takes its outcome from answer_ok and error at the moment it is made; changing them later affects
 * later requests only. The local user changes only when a successful login is delivered.
 */
#pragma once
// An accounts client whose state the test sets and whose calls it answers when it delivers them.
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
  std::vector<std::pair<backend::Completion, std::pair<bool, std::string>>> waiting;
  bool answer_ok = true;
  std::string error = "refused";

  bool initialised() const override { return ready; }
  backend::LocalUser& local_user() override { return user; }
  void update_user(backend::Completion done) override {
    sent.push_back(user.custom_data);
    queue(std::move(done));
  }
  void register_user(const std::string& name, const std::string& password, const std::string& email,
                     backend::Completion done) override {
    calls.push_back({"register", name, password, email});
    queue(std::move(done));
  }
  void log_in(const std::string& name, const std::string& password, backend::Completion done) override {
    calls.push_back({"login", name, password, ""});
    const bool ok = answer_ok;
    waiting.push_back({[this, ok, done = std::move(done)](bool o, const std::string& e) {
                         // The account is in place before the caller's completion runs, so that
                         // completion already sees the logged-in user.
                         if (ok) user = account;
                         done(o, e);
                       },
                       {ok, ok ? "" : error}});
  }
  void reset_password(const std::string& name, backend::Completion done) override {
    calls.push_back({"reset", name, "", ""});
    queue(std::move(done));
  }
  void deliver_completions() override {
    // The queue is moved out before it is run, because a completion may make a new request. That
    // would grow the vector during the loop; this way the new answer waits for the next delivery.
    auto now = std::move(waiting);
    waiting.clear();
    for (auto& [done, result] : now) done(result.first, result.second);
  }

 private:
  void queue(backend::Completion done) { waiting.push_back({std::move(done), {answer_ok, answer_ok ? "" : error}}); }
};

}  // namespace rf::test
