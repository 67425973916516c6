// The account panel against a fake accounts client: registration, login with the gold and hero
// merge, the password reset, the logged-in name and every message.
#include "data/Scr_GameData.h"
#include "lobby_fixture.h"

namespace rf::test {
namespace {

// Fills in the lobby's login panel, presses its buttons or calls its handlers, and checks what
// reaches the message line, the prefs, the log and the account. The fake client records each
// request in calls, and its reply takes effect only when a later e.frame() runs. A test therefore
// scripts the reply first, then sends, then runs a frame, and only then reads the result. The
// lobby has to be opened before login() or message() is used, because both work on the panel
// inside it.
class Login : public LobbyTest {
 protected:
  void SetUp() override {
    a = accounts();
    e.prefs().set_int("ver", 1);
  }
  void type(const std::string& user, const std::string& password) {
    login()->registerUsername->set_text(user);
    login()->registerPassword->set_text(password);
  }
  std::string message() const { return login()->registerError->text; }
  // Scripts the account that a successful login hands over. Nothing is merged into the prefs until
  // a login has been sent and its frame has run.
  void playing_account(backend::CustomData data) {
    a->account = {backend::Presence::Playing, "id-42", "ringo", std::move(data)};
  }

  std::shared_ptr<FakeAccounts> a;
};

TEST_F(Login, EmptyFieldsOrAClientNotReadySendNothing) {
  open_lobby();
  const std::pair<const char*, const char*> empty[] = {{"", "pw"}, {"ringo", ""}, {"", ""}};
  for (const char* button : {"Account/PanelLogin/BtnRegister", "Account/PanelLogin/BtnLogin"})
    for (const auto& [user, pass] : empty) {
      // Clearing the text makes each message prove itself: the previous case left the same words
      // there.
      login()->registerError->text.clear();
      type(user, pass);
      ASSERT_TRUE(click(button));
      EXPECT_EQ(message(), "Enter your credentials") << button;
    }
  // With both fields filled, only the client's state can stop the request. This path stays silent,
  // unlike the empty fields, which ask for credentials.
  a->ready = false;
  type("ringo", "pw");
  login()->registerError->text.clear();
  login()->UserRegister();
  login()->UserLogin();
  EXPECT_EQ(message(), "");
  // Checked once at the end, so it covers the six clicks and both direct calls.
  EXPECT_TRUE(a->calls.empty());
}

TEST_F(Login, RegistrationShowsItsProgressAndLogsInWithTheSameFields) {
  open_lobby();
  playing_account({{"gold", 900}});
  type("ringo", "s3cret");
  ASSERT_TRUE(click("Account/PanelLogin/BtnRegister"));
  EXPECT_EQ(message(), "Loading...");
  ASSERT_EQ(a->calls.size(), 1u);
  EXPECT_EQ(a->calls[0].what, "register");
  EXPECT_EQ(a->calls[0].user, "ringo");
  EXPECT_EQ(a->calls[0].email, "ringo");  // the user name doubles as the address
  // This frame delivers the registration's answer, and handling it sends the login; the login's
  // own answer needs the second frame below.
  e.frame();
  ASSERT_EQ(a->calls.size(), 2u);
  EXPECT_EQ(a->calls[1].what, "login");
  EXPECT_EQ(a->calls[1].password, "s3cret");
  EXPECT_EQ(message(), "Account created!");
  e.frame();
  EXPECT_EQ(message(), "Login success");
  EXPECT_TRUE(e.log().contains("Login success: ID id-42"));
  EXPECT_EQ(pref("gold"), 900);
  // The password is only handed to the client: never logged, never shown.
  for (const std::string& line : e.log().recent()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  // The field keeps the real text, which the login needs, and masks only what it displays: six
  // characters, six asterisks.
  EXPECT_EQ(login()->registerPassword->shown_text(), "******");
}

TEST_F(Login, RefusalsShowTheBackendsWords) {
  open_lobby();
  a->answer_ok = false;
  a->error = "name taken";
  type("ringo", "pw");
  login()->UserRegister();
  e.frame();
  EXPECT_EQ(message(), "Registration failed: name taken");
  EXPECT_EQ(a->calls.size(), 1u);  // no login after a failed registration
  a->error = "wrong password";
  // 321 lies below the 700 that a successful login would raise it to, so an unchanged value shows
  // that a refusal skips the gold rules altogether.
  e.prefs().set_int("gold", 321);
  login()->UserLogin();
  e.frame();
  EXPECT_EQ(message(), "Login failed: wrong password");
  EXPECT_TRUE(e.log().contains("Login failed: wrong password"));
  EXPECT_EQ(pref("gold"), 321);
  // The panel stays open after a refusal, so the player can try again.
  EXPECT_TRUE(login()->panel_login->active());
}

TEST_F(Login, GoldRules) {
  struct Case {
    const char* what;
    std::optional<int> account_gold;
    int local_gold;
    int gold_after;
    std::optional<int> account_after;
  };
  // Gold stored in the account replaces the local amount whatever its size: 50 beats 5000. Without
  // it the larger of the local amount and 700 is used, so 12 becomes 700 and 701 stays, and the
  // result is written to the account too.
  const Case cases[] = {
      {"the account's gold wins, even lower", 50, 5000, 50, 50},
      {"the account's gold wins, higher", 4000, 700, 4000, 4000},
      {"no account gold, local 700", std::nullopt, 700, 700, 700},
      {"no account gold, local below 700", std::nullopt, 12, 700, 700},
      {"no account gold, local 701 is kept and copied", std::nullopt, 701, 701, 701},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e.prefs().set_int("gold", c.local_gold);
    open_lobby();
    backend::CustomData data;
    // The key is left out rather than set to 0, because an account without gold follows a
    // different rule from one that holds some.
    if (c.account_gold) data["gold"] = *c.account_gold;
    playing_account(data);
    type("ringo", "pw");
    login()->UserLogin();
    e.frame();
    EXPECT_EQ(pref("gold"), c.gold_after);
    // at() throws when the key is missing, so the cases without account gold also prove that the
    // login added it.
    EXPECT_EQ(a->user.custom_data.at("gold"), *c.account_after);
    EXPECT_EQ(lobby()->txt_gold->text, std::to_string(c.gold_after) + "G");
  }
}

TEST_F(Login, BoughtHeroesAreMergedNeverRemovedAndThePanelShowsTheAccount) {
  e.prefs().set_int("hero7", 1);  // bought on this device only
  open_lobby();
  EXPECT_TRUE(login()->btnLogin->active());
  EXPECT_EQ(login()->txt_name->text, "");
  playing_account({{"gold", 900}, {"hero6", 1}, {"hero12", 1}, {"hero99", 1}});
  type("ringo", "pw");
  login()->UserLogin();
  e.frame();
  // The result is the union of both sides: 6 and 12 come from the account, 7 was only on this
  // device, and 8, owned by neither, stays 0.
  EXPECT_EQ(pref("hero6"), 1);
  EXPECT_EQ(pref("hero7"), 1);
  EXPECT_EQ(pref("hero12"), 1);
  EXPECT_EQ(pref("hero8"), 0);
  EXPECT_FALSE(e.prefs().has_key("hero99"));  // past the catalogue: never read, never written
  EXPECT_EQ(login()->txt_name->text, "ID:ringo");
  EXPECT_FALSE(login()->btnLogin->active());
  EXPECT_FALSE(login()->panel_login->active());
  // The price labels are read one frame after the merge; an empty price marks a hero as owned.
  e.frame();
  EXPECT_EQ(price(6), "");
  EXPECT_EQ(price(12), "");
  EXPECT_NE(price(8), "");
  // The next lobby uploads what the account now holds, starting heroes left out.
  open_lobby();
  EXPECT_EQ(login()->txt_name->text, "ID:ringo");
  ASSERT_FALSE(a->sent.empty());
  // hero7 reaches the account although only this device had it. hero99 is sent back although the
  // prefs never held it, so the upload cannot be built from the prefs alone.
  EXPECT_EQ(a->sent.back(), (backend::CustomData{{"gold", 900}, {"hero12", 1}, {"hero6", 1}, {"hero7", 1}, {"hero99", 1}}));
}

TEST_F(Login, APasswordResetLogsTheOutcome) {
  open_lobby();
  // A reset needs only the user name; the empty password does not hold it back.
  type("ringo", "");
  for (bool ok : {true, false}) {
    a->answer_ok = ok;
    a->error = ok ? "" : "no such user";
    ASSERT_TRUE(click("Account/PanelLogin/BtnReset"));
    e.frame();
  }
  EXPECT_EQ(a->calls.front().what, "reset");
  EXPECT_EQ(a->calls.front().user, "ringo");
  EXPECT_TRUE(e.log().contains("True -- "));
  EXPECT_TRUE(e.log().contains("False -- no such user"));
}

TEST_F(Login, ALoginThatCompletesAfterTheLobbyClosedStillMergesTheProfile) {
  open_lobby();
  playing_account({{"gold", 4321}});
  type("ringo", "pw");
  login()->UserLogin();
  // The scene changes between the request and its answer, so the completion must not touch the
  // panel that sent it.
  ASSERT_TRUE(e.load_scene_now("room_loading"));
  e.frame();  // the completion arrives after the panel is gone
  EXPECT_EQ(UI_Login::In(e), nullptr);
  // The merge writes to the prefs, which outlive the lobby, so the gold arrives without a panel.
  EXPECT_EQ(pref("gold"), 4321);
}

}  // namespace
}  // namespace rf::test

#include "lobby/lobby_report.h"

namespace rf::test {
namespace {

TEST_F(Login, TheReportShowsTheLobbyAndTheAccountButNeverThePassword) {
  e.prefs().set_int("gold", 700);
  // Owning hero0 and not hero6 gives the price list one empty entry and one real price to compare.
  e.prefs().set_int("hero0", 1);
  open_lobby();
  nlohmann::json r;
  add_lobby_report(e, r);
  add_account_report(e, r);
  EXPECT_EQ(r["lobby"]["gold"], "700G");
  EXPECT_EQ(r["lobby"]["region"], "eu");
  EXPECT_EQ(r["lobby"]["name"], e.prefs().get_string("name"));
  ASSERT_EQ(r["lobby"]["prices"].size(), Scr_GameData::In(e)->hero_data.size());
  EXPECT_EQ(r["lobby"]["prices"][0], "");
  EXPECT_EQ(r["lobby"]["prices"][6], std::to_string(Scr_GameData::In(e)->hero_data[6].gold) + "G");
  EXPECT_EQ(r["account"]["initialised"], true);
  EXPECT_EQ(r["account"]["presence"], "Offline");
  EXPECT_EQ(r["account"]["last_message"], "");

  a->answer_ok = false;
  a->error = "wrong password";
  type("ringo", "hunter2");
  login()->UserLogin();
  e.frame();
  ASSERT_TRUE(e.load_scene_now("room_loading"));  // the message outlives the lobby
  nlohmann::json after;
  add_lobby_report(e, after);
  add_account_report(e, after);
  // Indexing a non-const json object inserts null for a missing key, so this holds whether the
  // report left the lobby out or wrote null.
  EXPECT_TRUE(after["lobby"].is_null());
  EXPECT_EQ(after["account"]["last_message"], "Login failed: wrong password");
  // Searching the whole dump catches the password under whatever key it might appear.
  EXPECT_EQ(after.dump().find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace rf::test
