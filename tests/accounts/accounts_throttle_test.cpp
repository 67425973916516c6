// Failed logins wait per (name, address) pair: the waits grow, stay bounded in memory, slow down only
// the pair that fails, and answer unknown names exactly as known ones. On the service's own clock.
#include "accounts_inproc.h"
#include "login_throttle.h"

namespace rf::test {
namespace {

using accounts::ApiResponse;
using accounts::LoginThrottle;
using accounts::ThrottleSettings;

TEST(AccountsThrottle, WaitsDoubleAfterTheFreeFailuresUpToTheCap) {
  LoginThrottle t(ThrottleSettings{});
  const std::vector<std::pair<uint32_t, int64_t>> table = {{0, 0},        {1, 0},        {3, 0},
                                                           {4, 1000},     {5, 2000},     {6, 4000},
                                                           {12, 256000},  {13, 300000},  {200, 300000}};
  for (const auto& [failures, wait] : table) EXPECT_EQ(t.wait_after(failures), wait) << failures;

  // The wait runs from the last failure.
  int64_t now = 1000;
  for (int i = 0; i < 5; ++i) t.attempted("sam", "10.0.0.1", now);
  EXPECT_EQ(t.wait_ms("sam", "10.0.0.1", now + 500), 1500);
  EXPECT_EQ(t.wait_ms("sam", "10.0.0.1", now + 2000), 0);
  EXPECT_EQ(t.wait_ms("sam", "10.0.0.2", now), 0) << "another address";
  EXPECT_EQ(t.wait_ms("sa", "m10.0.0.1", now), 0) << "no name and address run into another pair";
  t.withdrawn("sam", "10.0.0.1");
  EXPECT_EQ(t.wait_ms("sam", "10.0.0.1", now), 1000) << "an attempt that never reached the hasher";
  t.succeeded("sam", "10.0.0.1");
  EXPECT_EQ(t.wait_ms("sam", "10.0.0.1", now), 0);
  EXPECT_EQ(t.tracked(), 0u);
}

TEST(AccountsThrottle, MemoryIsBoundedAndTheOldestPairGoesFirst) {
  ThrottleSettings s;
  s.max_pairs = 16;
  s.free_failures = 0;
  s.forget_after_ms = 60000;
  LoginThrottle t(s);
  for (int i = 0; i < 16; ++i) t.attempted("name" + std::to_string(i), "10.0.0.1", i);
  t.attempted("name0", "10.0.0.1", 20);  // touched again: now the newest
  for (int i = 0; i < 100; ++i) t.attempted("flood" + std::to_string(i), "10.0.0.9", 30 + i);
  EXPECT_EQ(t.tracked(), 16u);
  EXPECT_EQ(t.wait_ms("flood99", "10.0.0.9", 129), 1000);
  EXPECT_EQ(t.wait_ms("name1", "10.0.0.1", 130), 0) << "forgotten, oldest first";

  LoginThrottle quiet(s);
  quiet.attempted("sam", "10.0.0.1", 0);
  quiet.attempted("sam", "10.0.0.1", 0);
  EXPECT_EQ(quiet.wait_ms("sam", "10.0.0.1", 1000), 1000);
  EXPECT_EQ(quiet.wait_ms("sam", "10.0.0.1", 60000), 0) << "a pair quiet long enough starts afresh";
  quiet.attempted("sam", "10.0.0.1", 60000);
  EXPECT_EQ(quiet.wait_ms("sam", "10.0.0.1", 60000), 1000);
}

TEST(AccountsThrottle, AnAttackerSlowsOnlyItselfAndTheOwnerGetsInAfterTheWait) {
  Api a(cheap_api());
  ASSERT_TRUE(a.enrol("owner", "password-o"));
  // Many guesses from one address: after the free ones, refused without hashing.
  const int jobs_before = a.hasher.jobs;
  int refused = 0;
  for (int i = 0; i < 50; ++i) {
    const ApiResponse r = a.log_in("owner", "guess-" + std::to_string(i), "10.6.6.6");
    if (r.status == 429) {
      ++refused;
      EXPECT_EQ(error_of(r), "slow_down");
      EXPECT_EQ(r.retry_after_s, nlohmann::json::parse(r.body)["retry_after"].get<uint32_t>());
    } else {
      EXPECT_EQ(r.status, 401);
    }
  }
  EXPECT_EQ(refused, 46);
  EXPECT_EQ(a.hasher.jobs - jobs_before, 4) << "waiting guesses never reach the hasher";
  EXPECT_EQ(a.log_in("owner", "password-o", "10.0.0.2").status, 200) << "the owner from another address";

  // The owner's own address fails too, then waits, then the right password gets in.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.log_in("owner", "typo", "10.0.0.3").status, 401);
  const ApiResponse wait = a.log_in("owner", "password-o", "10.0.0.3");
  ASSERT_EQ(wait.status, 429);
  EXPECT_EQ(wait.retry_after_s, 1u);
  a.now_ms += 1000;
  EXPECT_EQ(a.log_in("owner", "password-o", "10.0.0.3").status, 200);
  EXPECT_EQ(a.log_in("owner", "typo", "10.0.0.3").status, 401) << "the success cleared the pair's failures";
  // The attacker's wait is over too, for one more guess; then a longer one.
  EXPECT_EQ(a.log_in("owner", "guess", "10.6.6.6").status, 401);
  EXPECT_EQ(a.log_in("owner", "guess", "10.6.6.6").retry_after_s, 2u);
}

TEST(AccountsThrottle, UnknownNamesAnswerExactlyLikeKnownOnes) {
  // The same run of failures and waits for each name: every answer the same, and each attempt that
  // is not refused costs one hash job of the same cost (unknown names verify against a dummy hash).
  std::vector<std::vector<std::string>> seen;
  std::vector<int> jobs;
  for (const std::string& name : std::vector<std::string>{"sam", "nosuch", "x", std::string(200, 'y')}) {
    Api fresh(cheap_api());
    ASSERT_TRUE(fresh.enrol("sam", "password-s"));
    std::vector<std::string> answers;
    const int before = fresh.hasher.jobs;
    for (int i = 0; i < 8; ++i) {
      const ApiResponse r = fresh.log_in(name, "wrong-password");
      answers.push_back(std::to_string(r.status) + " " + std::to_string(r.retry_after_s) + " " + r.body);
      fresh.now_ms += 1500;
    }
    seen.push_back(answers);
    jobs.push_back(fresh.hasher.jobs - before);
  }
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[0]) << "name " << i;
    EXPECT_EQ(jobs[i], jobs[0]) << "name " << i;
  }
  EXPECT_GT(jobs[0], 0);
}

}  // namespace
}  // namespace rf::test
