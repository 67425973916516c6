// The session keeper frame by frame against a fake accounts client: a session kept from an earlier
// run taken up at the start (and shown by the panel), uploads that fail retried with growing waits
// until the account confirms them, and changes made with no account playing marked as owed.
#include "lobby/account_session.h"
#include "lobby_fixture.h"
#include "platform/engine/ui_text.h"

namespace rf::test {
namespace {

class Keeper : public LobbyTest {
 protected:
  void SetUp() override {
    a = accounts();
    a->track_stored = true;
    EXPECT_TRUE(e.prefs().set_int("ver", 1));
    ui_text(e)->set_language(Language::en);
  }
  void ringo(backend::CustomData data) { a->account = {backend::Presence::Playing, "id-42", "ringo", std::move(data)}; }
  void frames_for(double seconds) {
    const double until = e.clock().unscaled_time() + seconds;
    while (e.clock().unscaled_time() < until) e.frame();
  }
  size_t calls_of(const std::string& what) const {
    return static_cast<size_t>(std::count_if(a->calls.begin(), a->calls.end(), [&](auto& c) { return c.what == what; }));
  }

  std::shared_ptr<FakeAccounts> a;
};

TEST_F(Keeper, AKeptSessionIsTakenUpAtTheStartWithWhatThisProfileEarnedMeanwhile) {
  a->kept_session = true;
  ringo({{"gold", 700}});
  EXPECT_TRUE(e.prefs().set_string(pref::kAccountId, "id-42"));
  EXPECT_TRUE(e.prefs().set_int(pref::kAccountGold, 700));
  EXPECT_TRUE(e.prefs().set_int("gold", 1000));  // earned while the account was away
  open_lobby();
  frames_for(1);
  EXPECT_EQ(calls_of("resume"), 1u);
  EXPECT_TRUE(e.log().contains("Session resumed: ID id-42"));
  EXPECT_EQ(login()->txt_who->text, "Logged in as ringo");
  EXPECT_TRUE(login()->group_session->active());
  EXPECT_FALSE(login()->form->active());
  EXPECT_EQ(pref("gold"), 1000);
  ASSERT_FALSE(a->sent.empty());
  EXPECT_EQ(a->sent.back().at("gold"), 1000);
  EXPECT_EQ(a->stored.at("gold"), 1000);
  EXPECT_EQ(pref(pref::kAccountDirty), 0);
  EXPECT_EQ(pref(pref::kAccountGold), 1000);
}

TEST_F(Keeper, AKeptSessionTheServiceRefusesIsDroppedOneItCannotReachIsTriedAgain) {
  struct Case {
    const char* code;
    long status;
    size_t resumes_after_ten_seconds;
  };
  const Case cases[] = {{"invalid_refresh", 401, 1}, {"unreachable", 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    a = accounts();
    a->kept_session = true;
    a->resume_answer = {.error = "no", .code = c.code, .status = c.status};
    AccountSession::install(e);  // a fresh run's keeper
    open_lobby();
    frames_for(10);  // retried after 1, 2 and 4 s
    EXPECT_EQ(calls_of("resume"), c.resumes_after_ten_seconds);
    EXPECT_TRUE(login()->form->active());
    EXPECT_EQ(login()->registerError->text, c.status == 401 ? "" : "cannot reach the service: your login resumes later");
    // Back, the service takes the session up at the next try.
    a->resume_answer = {.ok = true};
    ringo({{"gold", 700}});
    frames_for(10);
    EXPECT_EQ(backend::presence_name(a->user.presence), c.status == 401 ? "Offline" : "Playing");
    EXPECT_EQ(login()->registerError->text, c.status == 401 ? "" : "Login success");
  }
}

TEST_F(Keeper, UploadsThatFailAreRetriedWithGrowingWaitsUntilConfirmed) {
  EXPECT_TRUE(e.prefs().set_int("gold", 900));
  open_lobby();
  a->user = {backend::Presence::Playing, "id-42", "ringo", {{"gold", 700}}};
  a->stored = {{"gold", 700}};
  a->answer_ok = false;
  a->code = backend::code::kUnreachable;
  std::vector<double> sent_at;
  const double until = e.clock().unscaled_time() + 20;
  while (e.clock().unscaled_time() < until) {
    const size_t before = a->sent.size();
    e.frame();
    if (a->sent.size() > before) sent_at.push_back(e.clock().unscaled_time());
  }
  ASSERT_GE(sent_at.size(), 4u);
  EXPECT_LE(sent_at.size(), 6u) << "retries keep their distance";
  for (size_t i = 2; i < sent_at.size(); ++i)
    EXPECT_GT(sent_at[i] - sent_at[i - 1], 1.5 * (sent_at[i - 1] - sent_at[i - 2]) - 0.6) << i;
  EXPECT_EQ(pref(pref::kAccountDirty), 1);
  EXPECT_TRUE(e.log().contains("Failed: refused"));

  a->answer_ok = true;
  frames_for(40);
  EXPECT_EQ(a->stored.at("gold"), 900);
  EXPECT_EQ(pref(pref::kAccountDirty), 0);
  EXPECT_EQ(pref(pref::kAccountGold), 900);
  const size_t settled = a->sent.size();
  frames_for(5);
  EXPECT_EQ(a->sent.size(), settled) << "nothing more to send once confirmed";
}

TEST_F(Keeper, ChangesWithNoAccountPlayingAreOwedToTheLastAccount) {
  EXPECT_TRUE(e.prefs().set_string(pref::kAccountId, "id-42"));
  EXPECT_TRUE(e.prefs().set_int(pref::kAccountGold, 700));
  EXPECT_TRUE(e.prefs().set_int("gold", 700));
  open_lobby();
  frames_for(1);
  EXPECT_EQ(pref(pref::kAccountDirty), 0);
  EXPECT_TRUE(e.prefs().set_int("gold", 760));
  frames_for(1);
  EXPECT_EQ(pref(pref::kAccountDirty), 1);
  EXPECT_TRUE(a->sent.empty());
}

}  // namespace
}  // namespace rf::test
