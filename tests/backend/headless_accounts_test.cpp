// The accounts client's headless stand-in: never initialised, no kept session, every call answered
// on delivery with the same refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/headless_account_service.h"

namespace rf::test {
namespace {

TEST(HeadlessAccounts, NotInitialisedAndEveryCallFailsAtTheNextDelivery) {
  backend::HeadlessAccountService s({.max_pending = 2});
  EXPECT_FALSE(s.initialised());
  EXPECT_FALSE(s.has_saved_session());
  EXPECT_EQ(backend::presence_name(s.local_user().presence), "Offline");
  std::vector<std::string> results;
  auto note = [&results](bool ok, const std::string& error) { results.push_back((ok ? "ok " : "fail ") + error); };
  auto reply = [&results](const backend::CallResult& r) {
    results.push_back((r.ok ? "ok " : "fail ") + r.error + " (" + r.code + ")");
  };
  s.update_user(note);
  s.log_in("a", "b", reply);
  EXPECT_TRUE(results.empty());
  s.reset_password("a", reply);  // past the queue limit: answered at once rather than queued
  EXPECT_EQ(results, (std::vector<std::string>{"fail not initialised (not_initialised)"}));
  s.deliver_completions();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1], "fail not initialised");
  EXPECT_EQ(results[2], "fail not initialised (not_initialised)");
  EXPECT_EQ(s.pending(), 0u);
  s.update_user({});  // no completion wanted: nothing queued
  EXPECT_EQ(s.pending(), 0u);

  // The calls a kept session and a reset by code add answer the same way.
  results.clear();
  s.confirm_reset("a", "ABCDEFGH", "new-password", reply);
  s.resume_session(reply);
  s.register_user("a", "password", "", reply);
  s.log_out(note);
  s.deliver_completions();
  const std::string refused = "fail not initialised (not_initialised)";
  // Two wait for delivery; the queue is then full, so the last two are answered at once.
  EXPECT_EQ(results, (std::vector<std::string>{refused, "fail not initialised", refused, refused}));
  EXPECT_EQ(backend::presence_name(s.local_user().presence), "Offline");
}

}  // namespace
}  // namespace rf::test
