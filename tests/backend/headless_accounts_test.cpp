// The accounts client's headless stand-in: never initialised, every call answered on delivery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/headless_account_service.h"

namespace rf::test {
namespace {

TEST(HeadlessAccounts, NotInitialisedAndEveryCallFailsAtTheNextDelivery) {
  backend::HeadlessAccountService s({.max_pending = 2});
  EXPECT_FALSE(s.initialised());
  EXPECT_EQ(backend::presence_name(s.local_user().presence), "Offline");
  std::vector<std::string> results;
  auto note = [&results](bool ok, const std::string& error) { results.push_back((ok ? "ok " : "fail ") + error); };
  s.update_user(note);
  s.log_in("a", "b", note);
  EXPECT_TRUE(results.empty());
  s.reset_password("a", note);  // past the queue limit: answered at once rather than queued
  EXPECT_EQ(results, (std::vector<std::string>{"fail not initialised"}));
  s.deliver_completions();
  EXPECT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1], "fail not initialised");
  EXPECT_EQ(s.pending(), 0u);
  s.update_user({});  // no completion wanted: nothing queued
  EXPECT_EQ(s.pending(), 0u);
}

}  // namespace
}  // namespace rf::test
