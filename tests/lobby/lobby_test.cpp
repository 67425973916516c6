// The lobby: the profile it prepares, the hero shop and purchases, the uploads to a playing account,
// the region list, the name at Play and offline mode.
#include <regex>

#include "arena/Player_Control.h"
#include "arena/UI_Hero.h"
#include "arena/test_mode.h"
#include "data/Scr_GameData.h"
#include "lobby_fixture.h"

namespace rf::test {
namespace {

class Lobby : public LobbyTest {};

TEST_F(Lobby, AFreshProfileIsPreparedAndShown) {
  EXPECT_TRUE(e.prefs().set_int("test", 1));
  open_lobby();
  EXPECT_EQ(pref("gold"), 700);
  EXPECT_EQ(pref("ver"), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pref("hero" + std::to_string(i)), 1) << i;
  EXPECT_EQ(pref("hero6"), 0);
  EXPECT_EQ(pref("test"), 0);
  EXPECT_EQ(e.prefs().get_string("server"), "eu");
  const std::string name = e.prefs().get_string("name");
  EXPECT_TRUE(std::regex_match(name, std::regex("gust[1-9][0-9]{2}"))) << name;
  EXPECT_EQ(lobby()->inputName->text(), name);
  EXPECT_EQ(lobby()->txt_gold->text, "700G");
  EXPECT_EQ(lobby()->dropboxSV->caption, "eu");
  const Scr_GameData* data = Scr_GameData::In(e);
  ASSERT_EQ(shop().size(), data->hero_data.size());
  for (size_t i = 0; i < shop().size(); ++i)
    EXPECT_EQ(price(i), i < 6 ? "" : std::to_string(data->hero_data[i].gold) + "G") << i;
  // The shop entry shows the hero's picture.
  EXPECT_FALSE(shop()[7]->transform().children()[0]->object().get<Image>()->sprite.empty());
}

TEST_F(Lobby, LaterVisitsKeepTheProfileAndOnlyResetTheTestFlag) {
  open_lobby();
  const std::string name = e.prefs().get_string("name");
  EXPECT_TRUE(e.prefs().set_int("gold", 123));
  EXPECT_TRUE(e.prefs().set_string("server", "jp"));
  e.singletons().set(std::make_shared<DevRun>());  // the Test action is a --dev tool
  open_lobby();
  click("Lobby/BtnTest");
  EXPECT_EQ(pref("test"), 1);
  open_lobby();
  EXPECT_EQ(pref("gold"), 123);
  EXPECT_EQ(pref("test"), 0);
  EXPECT_EQ(e.prefs().get_string("name"), name);
  EXPECT_EQ(lobby()->dropboxSV->caption, "jp");
  EXPECT_EQ(lobby()->txt_gold->text, "123G");
}

TEST_F(Lobby, PurchasesTakeExactlyThePriceAndNeverTwice) {
  struct Case {
    int gold;
    bool owned;
    int gold_after;
    int owned_after;
  };
  const int cost = Scr_GameData::In(e)->hero_data[6].gold;
  const Case cases[] = {
      {cost, false, 0, 1},  // exactly the price
      {cost + 50, false, 50, 1},
      {cost - 1, false, cost - 1, 0},  // one short
      {cost * 3, true, cost * 3, 1},  // owned already: nothing happens
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gold " << c.gold << (c.owned ? " owned" : ""));
    EXPECT_TRUE(e.prefs().set_int("gold", c.gold));
    EXPECT_TRUE(e.prefs().set_int("ver", 1));
    EXPECT_TRUE(e.prefs().set_int("hero6", c.owned ? 1 : 0));
    open_lobby();
    ASSERT_TRUE(shop()[6]->get<Button>()->click());
    click("ShopDialog/Confirm/Box/BtnBuy");  // the shop asks first
    EXPECT_EQ(pref("gold"), c.gold_after);
    EXPECT_EQ(pref("hero6"), c.owned_after);
    e.frame();
    EXPECT_EQ(lobby()->txt_gold->text, std::to_string(c.gold_after) + "G");
    EXPECT_EQ(price(6), c.owned_after ? "" : std::to_string(cost) + "G");
    EXPECT_EQ(shop().size(), Scr_GameData::In(e)->hero_data.size());
  }
}

TEST_F(Lobby, APurchaseIsSentWhenTheClientIsReadyAndSaveOnlyForAPlayingAccount) {
  auto a = accounts();
  EXPECT_TRUE(e.prefs().set_int("ver", 1));
  EXPECT_TRUE(e.prefs().set_int("gold", 5000));
  EXPECT_TRUE(e.prefs().set_int("hero9", 1));
  open_lobby();
  EXPECT_TRUE(a->sent.empty());  // nobody is playing: the opening upload is skipped
  a->answer_ok = false;
  ASSERT_TRUE(shop()[6]->get<Button>()->click());
  click("ShopDialog/Confirm/Box/BtnBuy");  // the shop asks first
  ASSERT_EQ(a->sent.size(), 1u);
  const int left = 5000 - Scr_GameData::In(e)->hero_data[6].gold;
  EXPECT_EQ(a->sent[0], (backend::CustomData{{"gold", left}, {"hero6", 1}}));
  e.frame();
  EXPECT_TRUE(e.log().contains("Failed: refused"));

  a->user.presence = backend::Presence::Playing;
  a->user.custom_data.clear();
  a->answer_ok = true;
  open_lobby();
  ASSERT_EQ(a->sent.size(), 2u);
  EXPECT_EQ(a->sent[1], (backend::CustomData{{"gold", left}, {"hero6", 1}, {"hero9", 1}}));  // no starting heroes
  e.frame();
  EXPECT_TRUE(e.log().contains("Saved"));

  a->ready = false;
  open_lobby();
  ASSERT_TRUE(shop()[7]->get<Button>()->click());
  click("ShopDialog/Confirm/Box/BtnBuy");  // the shop asks first
  EXPECT_EQ(a->sent.size(), 2u);  // not initialised: the purchase stays local
  EXPECT_EQ(pref("hero7"), 1);
}

TEST_F(Lobby, TheRegionListStoresTheCodeAndLogsIt) {
  const std::tuple<int, const char*, const char*> cases[] = {
      {0, "eu", "Re EU"},         {1, "us", "Re US"},         {2, "asie", "Re ASIE"}, {3, "jp", "Re Jp"},
      {4, "russia", "Re russia"}, {5, "canada", "Re canada"}, {9, "canada", "Re canada"}, {-1, "canada", "Re canada"},
  };
  // Indices outside the list, here 9 and -1, fall to the last region, canada, like index 5.
  for (const auto& [index, code, logged] : cases) {
    EXPECT_STREQ(Connect_Lobby::region_of(index).code, code) << index;
    EXPECT_STREQ(Connect_Lobby::region_of(index).logged, logged) << index;
  }
  open_lobby();
  // Clearing the log ties the messages checked below to the selection rather than to opening the
  // lobby.
  e.log().clear();
  // Reachability must be on, since a disconnection after a region change reloads the lobby only
  // then.
  e.set_internet_reachable(true);
  ASSERT_TRUE(lobby()->dropboxSV->select(4));
  EXPECT_EQ(e.prefs().get_string("server"), "russia");
  EXPECT_TRUE(e.log().contains("Re russia"));
  EXPECT_TRUE(e.log().contains("setServer"));
  EXPECT_TRUE(lobby()->dis_recon);
  // Offline, the disconnection is reported at once; with reachability it reloads the lobby.
  e.frame();
  e.frame();
  EXPECT_EQ(e.scene_name(), "room_name");
  EXPECT_EQ(lobby()->dropboxSV->caption, "russia");
  // One load comes from open_lobby and one from the reload, so the region change reloaded the
  // lobby exactly once.
  EXPECT_EQ(std::count(e.scenes_loaded().begin(), e.scenes_loaded().end(), "room_name"), 2);
  EXPECT_FALSE(room->offline_mode());
}

// A pick is a change from the stored region, never a fixed step; the list closes, the code is
// stored, and the name typed before it survives the reload whether or not Return confirmed it.
TEST_F(Lobby, APickStoresTheCodeAndTheTypedNameSurvivesTheReload) {
  e.set_internet_reachable(true);
  struct Step {
    int pick;
    const char* code;
    const char* typed;
    bool confirmed;
  };
  const Step steps[] = {{1, "us", "Ringo", true}, {3, "jp", "环火", false}, {1, "us", "Ringo2", true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    room->set_offline_mode(true);
    open_lobby();
    Dropdown* list = lobby()->dropboxSV.get();
    EXPECT_EQ(list->value(), Connect_Lobby::region_index(e.prefs().get_string("server")));
    if (s.confirmed)
      lobby()->inputName->submit(s.typed);  // Return
    else
      lobby()->inputName->set_text(s.typed);  // typed, not confirmed
    const size_t loads = e.scenes_loaded().size();
    list->open();
    ASSERT_TRUE(list->pick(s.pick));
    EXPECT_FALSE(list->expanded());
    EXPECT_EQ(e.prefs().get_string("server"), s.code);
    EXPECT_EQ(e.prefs().get_string("name"), s.typed);
    for (int i = 0; i < 5 && e.scenes_loaded().size() == loads; ++i) e.frame();
    ASSERT_EQ(e.scenes_loaded().size(), loads + 1);
    EXPECT_EQ(e.scenes_loaded().back(), "room_name");
    e.frame();
    EXPECT_EQ(lobby()->dropboxSV->caption, s.code);
    EXPECT_EQ(lobby()->dropboxSV->value(), s.pick);
    EXPECT_EQ(lobby()->inputName->text(), s.typed);
  }
}

TEST_F(Lobby, PlayStoresTheNameAndLoadsTheGameThroughTheRoomService) {
  const std::pair<std::string, std::string> cases[] = {{"Ringo", "Ringo"}, {"", "敌人"}};
  for (const auto& [typed, expected] : cases) {
    SCOPED_TRACE("typed \"" + typed + "\"");
    open_lobby();
    lobby()->inputName->set_text(typed);
    ASSERT_TRUE(click("Lobby/BtnPlay"));
    const std::string name = e.prefs().get_string("name");
    // An empty field gets a generated name with a number from 100 to 999, so it is matched by
    // pattern; a typed name is stored unchanged.
    if (typed.empty())
      EXPECT_TRUE(std::regex_match(name, std::regex("敌人[1-9][0-9]{2}"))) << name;
    else
      EXPECT_EQ(name, expected);
    // The room service has to carry the same name that was stored, whether typed or generated.
    EXPECT_EQ(room->nickname(), name);
    e.frame();
    EXPECT_EQ(e.scene_name(), "room_game");
    // The scene is open after the first frame; the room is checked after one more.
    e.frame();
    EXPECT_TRUE(room->in_room());  // offline: the local room
  }
}

TEST_F(Lobby, OfflineHidesTheConnectionAndRegionControlsAndNeverConnects) {
  open_lobby();
  // Half a second of frames gives a connection attempt time to start, so the checks below do not
  // pass merely because they come early.
  for (int i = 0; i < 30; ++i) e.frame();
  EXPECT_FALSE(lobby()->ConnectInUpdate);
  EXPECT_FALSE(lobby()->panel_connecting->active());
  EXPECT_FALSE(lobby()->obj_server0->active());
  EXPECT_FALSE(lobby()->obj_server1->active());
  EXPECT_TRUE(room->offline_mode());
  EXPECT_EQ(lobby()->txt_status->text, std::string(room->state_name()));
  // This is the message that the online test expects on connecting, so its absence shows that path
  // was not taken.
  EXPECT_FALSE(e.log().contains("服务器设为亚洲"));
}

class OnlineLobby : public LobbyTest {
 protected:
  // Passing false turns off the fixture's offline default, so these tests go through the
  // connecting path against a relay port where nothing answers.
  OnlineLobby() : LobbyTest(false) {}
};

// The Test action is a developer tool: its button shows, and its press counts, only in an offline
// lobby of a --dev run; and the game that follows runs in test mode only then, whatever the profile
// says (a stored flag from an earlier --dev run counts for nothing in a normal one).
TEST(TestAction, OnlyAnOfflineLobbyOfADevRunOffersItAndOnlyThenDoesTheGameFollow) {
  struct Case {
    bool dev, offline;
    bool offered;
  };
  const Case cases[] = {{false, true, false}, {false, false, false}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dev ? "--dev" : "a normal run") + (c.offline ? ", offline" : ", online"));
    Engine e(arena_config());
    const std::string relay = "127.0.0.1:" + std::to_string(free_loopback_port(SOCK_DGRAM));
    set_up_engine(e, {.relay = relay, .offline = c.offline, .dev = c.dev});
    ASSERT_TRUE(e.load_scene_now("room_name"));
    e.frame();
    SceneObject* button = e.find("Lobby/BtnTest");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->active(), c.offered);
    Connect_Lobby::In(e)->Test_GameALl();  // as a script or a stale binding might
    EXPECT_EQ(e.prefs().get_int("test"), c.offered ? 1 : 0);
    EXPECT_EQ(test_mode(e), c.offered);
    // A flag left in the profile (the run ended in a test game) does not make a normal run's game one.
    EXPECT_TRUE(e.prefs().set_int("test", 1));
    EXPECT_EQ(test_mode(e), c.dev && c.offline);
    if (!c.offline) continue;
    ASSERT_TRUE(e.load_scene_now("room_game"));
    e.frame();
    const Player_Control* avatar = UI_Hero::In(e)->player.get();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->player_box == Player_Control::kTestBox, c.dev);
    EXPECT_EQ(UI_Hero::In(e)->buttons().size(), c.dev ? Scr_GameData::In(e)->hero_data.size() : 6u);
  }
}

TEST_F(OnlineLobby, ConnectsOnceToTheAsiaRegionAndShowsTheState) {
  open_lobby();
  EXPECT_TRUE(lobby()->panel_connecting->active());
  EXPECT_TRUE(lobby()->obj_server0->active());
  EXPECT_FALSE(lobby()->obj_offline->active()) << "an online lobby says nothing of offline play";
  EXPECT_TRUE(lobby()->ConnectInUpdate);
  EXPECT_EQ(lobby()->str_server, "asie");
  EXPECT_TRUE(e.log().contains("服务器设为亚洲"));
  EXPECT_EQ(room->auto_scene_sync(), true);
  e.frame();
  EXPECT_EQ(lobby()->text_connecting->text, std::string(room->state_name()));
  EXPECT_EQ(lobby()->txt_status->text, std::string(room->state_name()));
  EXPECT_NE(room->state_name(), "Uninitialized");
}

TEST_F(OnlineLobby, TheBackButtonWithoutARegionChangeLeadsToTheStartScreen) {
  open_lobby();
  // With reachability on, the missing region change is the one thing that sends the player to the
  // start screen instead of reloading the lobby.
  e.set_internet_reachable(true);
  ASSERT_TRUE(click("Lobby/BtnBack"));
  // The loop stops at the first change of scene, before the start screen can go on to the lobby,
  // so the last load is still the start screen; five frames is the limit if nothing happens.
  for (int i = 0; i < 5 && e.scene_name() == "room_name"; ++i) e.frame();
  EXPECT_TRUE(e.log().contains("OnDisconnectedFromRelay"));
  EXPECT_EQ(e.scenes_loaded().back(), "room_start");
}

}  // namespace
}  // namespace rf::test
