// The account panel against a fake accounts client: registration with an optional e-mail address,
// login with the profile merge, who is logged in and the log-out, another account's values taken
// only when the player says so, the reset by code, and every message in the interface's language.
#include "data/Scr_GameData.h"
#include "lobby/account_session.h"
#include "lobby_fixture.h"
#include "platform/engine/ui_text.h"

namespace rf::test {
namespace {

constexpr const char* kForm = "Account/PanelLogin/Form/Login/";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class Login : public LobbyTest {
 protected:
  void SetUp() override {
    a = accounts();
    EXPECT_TRUE(e.prefs().set_int("ver", 1));
    ui_text(e)->set_language(Language::en);
  }
  void type(const std::string& user, const std::string& password, const std::string& email = "") {
    login()->registerUsername->set_text(user);
    login()->registerPassword->set_text(password);
    login()->registerEmail->set_text(email);
  }
  bool press(const std::string& button) { return click((std::string(kForm) + button).c_str()); }
  std::string message() const { return login()->registerError->text; }
  void playing_account(backend::CustomData data, std::string id = "id-42") {
    a->account = {backend::Presence::Playing, std::move(id), "ringo", std::move(data)};
  }
  bool shown(const ObjectRef& ref) const { return ref->active(); }

  std::shared_ptr<FakeAccounts> a;
};

TEST_F(Login, EmptyFieldsOrAClientNotReadySendNothing) {
  open_lobby();
  const std::pair<const char*, const char*> empty[] = {{"", "pw"}, {"ringo", ""}, {"", ""}};
  for (const char* button : {"BtnRegister", "BtnLogin"})
    for (const auto& [user, pass] : empty) {
      login()->registerError->text.clear();
      type(user, pass);
      ASSERT_TRUE(press(button));
      EXPECT_EQ(message(), "Enter your credentials") << button;
    }
  a->ready = false;
  type("ringo", "pw");
  login()->registerError->text.clear();
  login()->UserRegister();
  login()->UserLogin();
  EXPECT_EQ(message(), "");
  EXPECT_TRUE(a->calls.empty());
}

TEST_F(Login, RegistrationShowsItsProgressAndLogsInWithTheSameFields) {
  open_lobby();
  playing_account({{"gold", 900}});
  type("林小明", "s3cret-pass", "lin@example.org");  // names of any script: the service normalises them
  ASSERT_TRUE(press("BtnRegister"));
  EXPECT_EQ(message(), "Loading...");
  ASSERT_EQ(a->calls.size(), 1u);
  EXPECT_EQ(a->calls[0].what, "register");
  EXPECT_EQ(a->calls[0].user, "林小明");
  EXPECT_EQ(a->calls[0].email, "lin@example.org");
  e.frame();
  ASSERT_EQ(a->calls.size(), 2u);
  EXPECT_EQ(a->calls[1].what, "login");
  EXPECT_EQ(a->calls[1].password, "s3cret-pass");
  EXPECT_EQ(message(), "Account created!");
  e.frame();
  EXPECT_EQ(message(), "Login success");
  EXPECT_TRUE(e.log().contains("Login success: ID id-42"));
  EXPECT_EQ(pref("gold"), 900);
  // The password is only handed to the client: never logged, never shown, not kept in the field.
  for (const std::string& line : e.log().recent()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  EXPECT_EQ(login()->registerPassword->text(), "");
}

TEST_F(Login, FieldsAreCheckedBeforeSending) {
  open_lobby();
  struct Case {
    std::string user, email, shown;
  };
  const Case cases[] = {
      {"ringo", "no-at-sign", "Registration failed: check the e-mail address"},
      {"ringo", "two@@example.org", "Registration failed: check the e-mail address"},
      {"ringo", "me@localhost", "Registration failed: check the e-mail address"},
      {"ringo", "me @example.org", "Registration failed: check the e-mail address"},
      // The field holds 32 characters; four-byte ones pass the service's 96-byte bound at 25.
      {repeat("𠀀", 25), "", "Registration failed: that name is too long"},
      {repeat("𠀀", 24), "", "Loading..."},
      {"ringo", "", "Loading..."},                // the address is optional
      {"ringo", "me@example.org", "Loading..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " / " + c.email);
    a->calls.clear();
    type(c.user, "password1", c.email);
    ASSERT_TRUE(press("BtnRegister"));
    EXPECT_EQ(message(), c.shown);
    EXPECT_EQ(a->calls.size(), c.shown == "Loading..." ? 1u : 0u);
    a->waiting.clear();
  }
}

TEST_F(Login, RefusalsAreSaidByTheirCodeInTheInterfaceLanguage) {
  open_lobby();
  a->answer_ok = false;
  struct Case {
    Language language;
    const char* code;
    const char* button;
    std::string shown;
  };
  const Case cases[] = {
      {Language::en, "name_taken", "BtnRegister", "Registration failed: that name is taken"},
      {Language::zh, "name_taken", "BtnRegister", "注册失败：该用户名已被使用"},
      {Language::en, "bad_username", "BtnRegister", "Registration failed: use 2 to 32 letters or digits"},
      {Language::zh, "bad_username", "BtnRegister", "注册失败：须为2到32个字母或数字"},
      {Language::en, "invalid_credentials", "BtnLogin", "Login failed: wrong name or password"},
      {Language::zh, "invalid_credentials", "BtnLogin", "登录失败：用户名或密码错误"},
      {Language::en, "unreachable", "BtnLogin", "Login failed: cannot reach the service"},
      {Language::en, "something_new", "BtnLogin", "Login failed: refused (something_new)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ui_text(e)->set_language(c.language);
    a->code = c.code;
    a->error = "the service's own words";
    type("ringo", "password1");
    ASSERT_TRUE(press(c.button));
    e.frame();
    EXPECT_EQ(message(), c.shown);
  }
  // The log keeps the service's words, in English, as it always did.
  EXPECT_TRUE(e.log().contains("Login failed: the service's own words"));
  EXPECT_TRUE(shown(login()->form));
}

TEST_F(Login, GoldRulesOfAProfileThatNeverHadAnAccount) {
  struct Case {
    const char* what;
    std::optional<int> account_gold;
    int local_gold;
    int gold_after;
    std::optional<int> account_after;
  };
  const Case cases[] = {
      {"the account's gold wins, even lower", 50, 5000, 50, 50},
      {"the account's gold wins, higher", 4000, 700, 4000, 4000},
      {"no account gold, local 700", std::nullopt, 700, 700, 700},
      {"no account gold, local below 700", std::nullopt, 12, 700, 700},
      {"no account gold, local 701 is kept and copied", std::nullopt, 701, 701, 701},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(e.prefs().set_int("gold", c.local_gold));
    EXPECT_TRUE(e.prefs().set_string(pref::kAccountId, ""));
    open_lobby();
    backend::CustomData data;
    if (c.account_gold) data["gold"] = *c.account_gold;
    playing_account(data);
    type("ringo", "pw");
    login()->UserLogin();
    e.frame();
    EXPECT_EQ(pref("gold"), c.gold_after);
    EXPECT_EQ(a->user.custom_data.at("gold"), *c.account_after);
    EXPECT_EQ(lobby()->txt_gold->text, std::to_string(c.gold_after) + "G");
    EXPECT_EQ(e.prefs().get_string(pref::kAccountId), "id-42");
  }
}

TEST_F(Login, TheSameAccountAgainNeverTakesAwayWhatThisProfileEarned) {
  // Synced at 700 with the account; 300 earned while it was away; the account gained 50 elsewhere.
  EXPECT_TRUE(e.prefs().set_string(pref::kAccountId, "id-42"));
  EXPECT_TRUE(e.prefs().set_int(pref::kAccountGold, 700));
  EXPECT_TRUE(e.prefs().set_int("gold", 1000));
  open_lobby();
  playing_account({{"gold", 750}});
  type("ringo", "pw");
  login()->UserLogin();
  e.frame();
  EXPECT_EQ(message(), "Login success");
  EXPECT_EQ(pref("gold"), 1050);
  EXPECT_EQ(a->user.custom_data.at("gold"), 1050);
}

TEST_F(Login, AnotherAccountsValuesReplaceTheProfilesOnlyOnceConfirmed) {
  for (const bool take : {false, true}) {
    SCOPED_TRACE(take ? "taken" : "cancelled");
    EXPECT_TRUE(e.prefs().set_string(pref::kAccountId, "id-7"));
    EXPECT_TRUE(e.prefs().set_int("gold", 1000));
    EXPECT_TRUE(e.prefs().set_int("hero7", 1));
    EXPECT_TRUE(e.prefs().set_int("hero8", 0));
    open_lobby();
    playing_account({{"gold", 20}, {"hero8", 1}});
    type("ringo", "pw");
    login()->UserLogin();
    e.frame();
    // Held until the player says: the profile is untouched and nothing may be uploaded meanwhile.
    EXPECT_TRUE(shown(login()->group_confirm));
    EXPECT_FALSE(shown(login()->form));
    EXPECT_FALSE(shown(login()->group_session));
    EXPECT_EQ(login()->txt_confirm->text,
              "This profile last played as another account.\nTake ringo's gold (20) and heroes\n"
              "in place of this profile's (1000 gold)?");
    EXPECT_EQ(backend::presence_name(a->user.presence), "Online");
    EXPECT_EQ(pref("gold"), 1000);
    a->sent.clear();
    lobby()->save();
    e.frame();
    EXPECT_TRUE(a->sent.empty());
    ASSERT_TRUE(click(take ? "Account/PanelLogin/Confirm/BtnTake" : "Account/PanelLogin/Confirm/BtnKeep"));
    e.frame();
    if (take) {
      EXPECT_EQ(message(), "Login success");
      EXPECT_EQ(pref("gold"), 20);
      EXPECT_EQ(pref("hero7"), 0);
      EXPECT_EQ(pref("hero8"), 1);
      EXPECT_EQ(e.prefs().get_string(pref::kAccountId), "id-42");
      EXPECT_TRUE(shown(login()->group_session));
      EXPECT_EQ(lobby()->txt_gold->text, "20G");
    } else {
      EXPECT_EQ(message(), "Logged out");
      EXPECT_EQ(a->calls.back().what, "logout");
      EXPECT_EQ(pref("gold"), 1000);
      EXPECT_EQ(pref("hero7"), 1);
      EXPECT_EQ(e.prefs().get_string(pref::kAccountId), "id-7");
      EXPECT_TRUE(shown(login()->form));
    }
    EXPECT_FALSE(shown(login()->group_confirm));
  }
}

TEST_F(Login, BoughtHeroesAreMergedAndThePanelSaysWhoIsLoggedInUntilLogOut) {
  EXPECT_TRUE(e.prefs().set_int("hero7", 1));  // bought on this device only
  open_lobby();
  EXPECT_TRUE(shown(login()->btnLogin));
  EXPECT_FALSE(shown(login()->group_session));
  EXPECT_EQ(login()->txt_name->text, "");
  playing_account({{"gold", 900}, {"hero6", 1}, {"hero12", 1}, {"hero99", 1}});
  type("ringo", "pw");
  login()->UserLogin();
  e.frame();
  EXPECT_EQ(pref("hero6"), 1);
  EXPECT_EQ(pref("hero7"), 1);
  EXPECT_EQ(pref("hero12"), 1);
  EXPECT_EQ(pref("hero8"), 0);
  EXPECT_FALSE(e.prefs().has_key("hero99"));  // past the catalogue: never read, never written
  e.frame();
  EXPECT_EQ(price(6), "");
  EXPECT_EQ(price(12), "");
  EXPECT_NE(price(8), "");
  // Back in the lobby later: still logged in, said so, with Log out and no Register.
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    EXPECT_EQ(login()->txt_name->text, "ID:ringo");
    EXPECT_EQ(login()->txt_who->text, "Logged in as ringo");
    EXPECT_TRUE(shown(login()->group_session));
    EXPECT_TRUE(e.find("Account/PanelLogin/Session/BtnLogout")->active());
    EXPECT_FALSE(e.find("Account/PanelLogin/Form/Login/BtnRegister")->active());
    EXPECT_FALSE(shown(login()->btnLogin));
    EXPECT_TRUE(shown(login()->panel_login));
    open_lobby();
  }
  ASSERT_FALSE(a->sent.empty());
  EXPECT_EQ(a->sent.back(), (backend::CustomData{{"gold", 900}, {"hero12", 1}, {"hero6", 1}, {"hero7", 1}, {"hero99", 1}}));
  ASSERT_TRUE(click("Account/PanelLogin/Session/BtnLogout"));
  EXPECT_EQ(message(), "Logged out");
  EXPECT_EQ(a->calls.back().what, "logout");
  EXPECT_TRUE(shown(login()->form));
  EXPECT_FALSE(shown(login()->group_session));
  EXPECT_EQ(login()->txt_name->text, "");
  EXPECT_EQ(pref("gold"), 900);  // the profile keeps what it has
}

TEST_F(Login, APasswordResetAsksForACodeAndSetsTheNewPasswordWithIt) {
  open_lobby();
  constexpr const char* kReset = "Account/PanelLogin/Form/Reset/";
  auto reset = [&](const char* button) { return click((std::string(kReset) + button).c_str()); };
  ASSERT_TRUE(press("BtnReset"));
  EXPECT_EQ(message(), "Send a code, then enter it and a new password");
  EXPECT_TRUE(shown(login()->form_reset));
  EXPECT_FALSE(shown(login()->form_login));
  EXPECT_TRUE(a->calls.empty()) << "opening the form asks for nothing: a code may be on its way already";
  type("", "");
  ASSERT_TRUE(reset("BtnSendCode"));
  EXPECT_EQ(message(), "Enter your user name first");
  EXPECT_TRUE(a->calls.empty());
  type("ringo", "");
  ASSERT_TRUE(reset("BtnSendCode"));
  e.frame();
  ASSERT_EQ(a->calls.size(), 1u);
  EXPECT_EQ(a->calls[0].what, "reset");
  EXPECT_EQ(a->calls[0].user, "ringo");
  EXPECT_TRUE(e.log().contains("True -- "));
  EXPECT_EQ(message(), "If the account has an e-mail address,\na code was sent to it");
  EXPECT_TRUE(shown(login()->form_reset));

  ASSERT_TRUE(reset("BtnSetPassword"));
  EXPECT_EQ(message(), "Enter the code and a new password");
  login()->resetCode->set_text("K7M2P9QX");
  login()->resetPassword->set_text("new-password-9");
  a->answer_ok = false;
  a->code = "invalid_code";
  ASSERT_TRUE(reset("BtnSetPassword"));
  e.frame();
  EXPECT_EQ(message(), "Reset failed: wrong or expired code");
  EXPECT_TRUE(shown(login()->form_reset));
  a->answer_ok = true;
  ASSERT_TRUE(reset("BtnSetPassword"));
  e.frame();
  EXPECT_EQ(a->calls.back().what, "confirm_reset");
  EXPECT_EQ(a->calls.back().email, "K7M2P9QX");  // the fake notes the code there
  EXPECT_EQ(a->calls.back().password, "new-password-9");
  EXPECT_EQ(message(), "Password changed: you can log in");
  EXPECT_TRUE(shown(login()->form_login));
  EXPECT_EQ(login()->registerPassword->text(), "new-password-9");

  a->answer_ok = false;
  a->error = "no such user";
  a->code = "rate_limited";
  ASSERT_TRUE(press("BtnReset"));
  ASSERT_TRUE(reset("BtnSendCode"));
  e.frame();
  EXPECT_TRUE(e.log().contains("False -- no such user"));
  EXPECT_EQ(message(), "Reset failed: too many tries: wait a bit");
  ASSERT_TRUE(reset("BtnResetCancel"));
  EXPECT_TRUE(shown(login()->form_login));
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
  EXPECT_TRUE(e.prefs().set_int("gold", 700));
  EXPECT_TRUE(e.prefs().set_int("hero0", 1));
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
  a->code = "invalid_credentials";
  type("ringo", "hunter2");
  login()->UserLogin();
  e.frame();
  ASSERT_TRUE(e.load_scene_now("room_loading"));  // the message outlives the lobby
  nlohmann::json after;
  add_lobby_report(e, after);
  add_account_report(e, after);
  EXPECT_TRUE(after["lobby"].is_null());
  EXPECT_EQ(after["account"]["last_message"], "Login failed: wrong name or password");
  EXPECT_EQ(after.dump().find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace rf::test
