// Logging in through the account panel against the real service on loopback: how the profile and
// the account meet, by whose account the profile last played, and what both hold afterwards once
// the session keeper has uploaded.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "accounts_fixture.h"
#include "app/game_setup.h"
#include "lobby/UI_Login.h"
#include "lobby/account_session.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_controls.h"

namespace rf::test {
namespace {

enum class Last { none, same, other };

EngineConfig merge_config() {
  EngineConfig c;
  c.content_root = RINGFIRE_SOURCE_CONTENT;
  c.seed = 7;
  return c;
}

// Frames (bounded, a little real time apart) until the condition holds.
template <class Condition>
bool frames_until(Engine& e, Condition done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    e.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

TEST(AccountMerge, ByTheAccountTheProfileLastPlayedAs) {
  struct Case {
    const char* what;
    Last last;
    std::optional<int> synced_gold;
    int local_gold;
    std::optional<int> account_gold;
    const char* answer;  // the confirmation's button, for another account
    int gold_after, account_after;
  };
  const Case cases[] = {
      {"never had an account: the account's gold wins", Last::none, std::nullopt, 1000, 300, nullptr, 300, 300},
      {"never had an account: one without gold takes the local", Last::none, std::nullopt, 1000, std::nullopt, nullptr,
       1000, 1000},
      {"its last account: what was earned while away stays", Last::same, 700, 1000, 700, nullptr, 1000, 1000},
      {"its last account, which gained elsewhere meanwhile", Last::same, 700, 1000, 750, nullptr, 1050, 1050},
      {"its last account: what was spent while away is spent", Last::same, 700, 100, 700, nullptr, 100, 100},
      {"its last account, never synced: the profile wins", Last::same, std::nullopt, 1000, 300, nullptr, 1000, 1000},
      {"another account, taken", Last::other, 700, 1000, 20, "TakeAccount", 20, 20},
      {"another account, cancelled", Last::other, 700, 1000, 20, "KeepProfile", 1000, 20},
  };
  accounts::ServerSettings settings = test_settings(temp_db("merge"));
  settings.api.hash_requests_per_address = {1000, 1};  // every case registers and logs in from 127.0.0.1
  ServerThread server(settings);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "merger" + std::to_string(++n);
    const HttpResult made = server.enrol(name, "password-" + name);
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string id = std::to_string(made.json()["id"].get<int64_t>());
    const std::string token = server.log_in(name, "password-" + name);
    if (c.account_gold)
      ASSERT_EQ(server.call("PATCH", "/v1/me/data", nlohmann::json{{"gold", *c.account_gold}}.dump(), token).status, 200);

    Engine e(merge_config());
    std::string error;
    ASSERT_TRUE(app::set_up_game(
        e, {.offline = true, .accounts_url = "http://127.0.0.1:" + std::to_string(server.port())}, error))
        << error;
    EXPECT_TRUE(e.prefs().set_int("ver", 1));
    EXPECT_TRUE(e.prefs().set_int("gold", c.local_gold));
    if (c.last != Last::none) e.prefs().set_string(pref::kAccountId, c.last == Last::same ? id : "someone-else");
    if (c.synced_gold) e.prefs().set_int(pref::kAccountGold, *c.synced_gold);
    ASSERT_TRUE(e.load_scene_now("room_name"));
    e.frame();
    UI_Login* panel = UI_Login::In(e);
    ASSERT_NE(panel, nullptr);
    panel->registerUsername->set_text(name);
    panel->registerPassword->set_text("password-" + name);
    panel->UserLogin();
    ASSERT_TRUE(frames_until(e, [&] { return panel->outcome() != UI_Login::Outcome::waiting; }));
    AccountSession* session = AccountSession::In(e);
    ASSERT_EQ(session->confirming(), c.answer != nullptr) << panel->registerError->text;
    if (c.answer) {
      EXPECT_EQ(e.prefs().get_int("gold"), c.local_gold) << "nothing changes before the player answers";
      ASSERT_TRUE(e.find(std::string("Account/PanelLogin/Confirm/") +
                         (std::string(c.answer) == "TakeAccount" ? "BtnTake" : "BtnKeep"))
                      ->get<Button>()
                      ->click());
    }
    ASSERT_TRUE(frames_until(e, [&] { return session->settled(e); }));
    EXPECT_EQ(e.prefs().get_int("gold"), c.gold_after);
    const auto me = server.call("GET", "/v1/me", "", token).json();
    EXPECT_EQ(me["data"].value("gold", -1), c.account_after) << me.dump();
    const bool kept_out = c.answer && std::string(c.answer) == "KeepProfile";
    auto* accounts = e.singletons().get<backend::AccountService>();
    EXPECT_EQ(backend::presence_name(accounts->local_user().presence), kept_out ? "Offline" : "Playing");
    if (!kept_out) {
      EXPECT_EQ(e.prefs().get_string(pref::kAccountId), id);
      EXPECT_EQ(e.prefs().get_int(pref::kAccountGold), c.gold_after);
      EXPECT_EQ(e.prefs().get_int(pref::kAccountDirty), 0);
    }
  }
}

}  // namespace
}  // namespace rf::test
