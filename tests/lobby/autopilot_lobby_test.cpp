// The autopilot in the lobby: it logs in through the account panel when asked, buys a hero it can
// afford now and then, and presses Play.
#include "app/autopilot.h"
#include "lobby_fixture.h"

namespace rf::test {
namespace {

class PilotInLobby : public LobbyTest {
 protected:
  // Frames with the pilot until the game scene opens; false if it does not within `seconds`.
  bool fly_to_game(app::Autopilot& pilot, double seconds) {
    for (int i = 0; i < seconds * 60 && e.scene_name() != "room_game"; ++i) {
      pilot.before_frame(e);
      e.frame();
    }
    return e.scene_name() == "room_game";
  }
};

TEST_F(PilotInLobby, RegistersOrLogsInThenPlays) {
  auto a = accounts();
  a->account = {backend::Presence::Playing, "id-7", "ringo", {{"gold", 2500}}};
  EXPECT_TRUE(e.prefs().set_int("ver", 1));
  open_lobby();
  app::AutopilotSettings settings;
  settings.login = "ringo:pw:with:colons";
  settings.buy_one_in = 0;
  app::Autopilot pilot(5, settings);
  ASSERT_TRUE(fly_to_game(pilot, 20));
  ASSERT_EQ(a->calls.size(), 2u);  // the registration succeeded and logged in by itself
  EXPECT_EQ(a->calls[0].what, "register");
  EXPECT_EQ(a->calls[1].what, "login");
  EXPECT_EQ(a->calls[1].user, "ringo");
  EXPECT_EQ(a->calls[1].password, "pw:with:colons");
  EXPECT_EQ(pref("gold"), 2500);
}

TEST_F(PilotInLobby, ARefusedRegistrationFallsBackToALogin) {
  auto a = accounts();
  a->answer_ok = false;  // the account exists
  EXPECT_TRUE(e.prefs().set_int("ver", 1));
  open_lobby();
  app::AutopilotSettings settings;
  settings.login = "ringo:pw";
  app::Autopilot pilot(5, settings);
  ASSERT_TRUE(fly_to_game(pilot, 20));
  ASSERT_EQ(a->calls.size(), 2u);
  EXPECT_EQ(a->calls[1].what, "login");
}

TEST_F(PilotInLobby, BuysAnAffordableHeroOnSomeVisits) {
  int bought = 0;
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    EXPECT_TRUE(e.prefs().set_int("ver", 1));
    EXPECT_TRUE(e.prefs().set_int("gold", 100000));
    for (int i = 6; i < 18; ++i) e.prefs().set_int("hero" + std::to_string(i), 0);
    open_lobby();
    app::Autopilot pilot(seed);
    ASSERT_TRUE(fly_to_game(pilot, 5));
    bought += 100000 - pref("gold") > 0;
  }
  EXPECT_GT(bought, 0);
  EXPECT_LT(bought, 8);
}

}  // namespace
}  // namespace rf::test
