// The scene flow: the start screen's routes, the lobby's and the game's ways out, and the loading
// screen back to an offline lobby.
#include <fstream>

#include "lobby/Scr_RM_Start.h"
#include "platform/engine/ui_text.h"
#include "platform/device/online_play.h"
#include "platform/device/reachability.h"
#include "lobby_fixture.h"

namespace rf::test {
namespace {

class Flow : public LobbyTest {
 protected:
  // The start screen with its controller switched off, so that its buttons can act, in a run that
  // is not held offline (one that is goes on at once).
  void open_idle_start() {
    e.singletons().clear<OfflineRun>();
    std::ifstream in(std::string(RINGFIRE_SOURCE_CONTENT) + "/scenes/room_start.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    for (auto& o : scene["objects"])
      if (o["name"] == "Start") o["active"] = false;
    e.content().put_scene("start_idle", scene);
    ASSERT_TRUE(e.load_scene_now("start_idle"));
    start = e.find("Start")->get<Scr_RM_Start>();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) e.frame();
  }
  long count(const char* scene) const { return std::count(e.scenes_loaded().begin(), e.scenes_loaded().end(), scene); }

  Scr_RM_Start* start = nullptr;
};

// The shipped start screen shows its choice and waits; a run held offline has chosen already and
// goes on, as does a start scene whose controller is active when it opens.
TEST_F(Flow, TheShippedStartScreenWaitsForAChoiceUnlessTheRunIsHeldOffline) {
  for (bool held_offline : {false, true}) {
    SCOPED_TRACE(held_offline ? "a run held offline" : "a plain run");
    if (held_offline)
      e.singletons().set(std::make_shared<OfflineRun>());
    else
      e.singletons().clear<OfflineRun>();
    room->set_offline_mode(true);
    ASSERT_TRUE(e.load_scene_now("room_start"));
    EXPECT_FALSE(e.find("Screen/PanelNotNet")->active());
    frames(120);
    if (held_offline) {
      EXPECT_EQ(e.scene_name(), "room_name");
      EXPECT_TRUE(room->offline_mode());
      continue;
    }
    EXPECT_EQ(e.scene_name(), "room_start");
    EXPECT_TRUE(e.find("Screen/BtnOnline")->active());
    EXPECT_TRUE(e.find("Screen/BtnOffline")->active());
    EXPECT_EQ(count("room_name"), 0);
  }
  e.singletons().clear<OfflineRun>();
  std::ifstream in(std::string(RINGFIRE_SOURCE_CONTENT) + "/scenes/room_start.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  for (auto& o : scene["objects"])
    if (o["name"] == "Start") o["active"] = true;
  e.content().put_scene("start_active", scene);
  room->set_offline_mode(true);
  ASSERT_TRUE(e.load_scene_now("start_active"));
  EXPECT_FALSE(room->offline_mode());
  e.frame();
  EXPECT_EQ(e.scene_name(), "room_name");
  room->disconnect();
  frames(2);  // its lobby connects; the test tears that down here
}

TEST_F(Flow, TheOnlineButtonNeedsReachability) {
  e.singletons().clear<OfflineRun>();
  open_idle_start();
  e.set_internet_reachable(false);
  ASSERT_TRUE(e.find("Screen/BtnOnline")->get<Button>()->click());
  EXPECT_TRUE(e.find("Screen/PanelNotNet")->active_self());
  frames(60);  // one second later, a second press
  ASSERT_TRUE(e.find("Screen/BtnOnline")->get<Button>()->click());
  // At 60 frames a second the first press hides the panel at frame 120. These frames reach 60 + 61
  // = 121, only 61 after the second press, so the panel going away shows that the second press did
  // not put the hiding off.
  frames(61);  // the first press's hiding comes two seconds after it
  EXPECT_FALSE(e.find("Screen/PanelNotNet")->active_self());
  EXPECT_EQ(e.scene_name(), "start_idle");

  e.set_internet_reachable(true);
  room->set_offline_mode(true);
  // Disconnecting leaves the room unconnected, the state in which the online button can go
  // straight on.
  room->disconnect();
  ASSERT_FALSE(room->connected());
  // Offline mode is switched on again so that the check after Btn_Online proves the handler itself
  // turned it off.
  room->set_offline_mode(true);
  start->Btn_Online();
  EXPECT_FALSE(room->offline_mode());
  e.frame();
  EXPECT_EQ(e.scene_name(), "room_name");
}

TEST_F(Flow, TheOfflineButtonFirstDisconnectsThenGoesOffline) {
  open_idle_start();
  ASSERT_TRUE(room->offline_mode());  // reports itself connected
  ASSERT_TRUE(e.find("Screen/BtnOffline")->get<Button>()->click());
  // The frame gives a scene load time to happen, so that staying on this screen means the first
  // press asked for none.
  e.frame();
  EXPECT_EQ(e.scene_name(), "start_idle");
  EXPECT_FALSE(room->connected());
  EXPECT_FALSE(room->offline_mode());
  ASSERT_TRUE(e.find("Screen/BtnOffline")->get<Button>()->click());
  EXPECT_TRUE(room->offline_mode());
  e.frame();
  EXPECT_EQ(e.scene_name(), "room_name");
}

// A build that cannot play online (the browser's) says so where the player asks for it, in the
// player's language, and Offline plays on: Online leaves the start screen as it is, an active
// start screen goes to the offline lobby, and the offline lobby says why instead of how to get
// online again.
TEST_F(Flow, WhereOnlinePlayIsUnavailableOnlineSaysSoAndOfflinePlaysOn) {
  ui_text(e)->set_language(Language::en);
  e.singletons().set(std::make_shared<device::OnlinePlayUnavailable>(
      device::OnlinePlayUnavailable{.start_key = "web.online.start", .lobby_key = "web.online.lobby"}));
  open_idle_start();
  e.set_internet_reachable(true);
  ASSERT_TRUE(e.find("Screen/BtnOnline")->get<Button>()->click());
  e.frame();
  SceneObject* panel = e.find("Screen/PanelNotNet");
  EXPECT_TRUE(panel->active_self());
  EXPECT_EQ(e.find("Screen/PanelNotNet/Text")->get<TextLabel>()->text,
            "Online play is not available\nin the browser yet: choose Offline");
  frames(121);
  EXPECT_FALSE(panel->active_self());
  EXPECT_EQ(e.scene_name(), "start_idle");
  EXPECT_EQ(count("room_name"), 0);

  room->disconnect();
  ASSERT_TRUE(e.find("Screen/BtnOffline")->get<Button>()->click());
  e.frame();
  ASSERT_EQ(e.scene_name(), "room_name");
  EXPECT_TRUE(room->offline_mode());
  EXPECT_TRUE(lobby()->obj_offline->active());
  EXPECT_EQ(lobby()->txt_offline_way->text, "Online play is not available in the browser yet");

  // A start screen whose controller is active goes on to the lobby offline, not online.
  std::ifstream in(std::string(RINGFIRE_SOURCE_CONTENT) + "/scenes/room_start.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  for (auto& o : scene["objects"])
    if (o["name"] == "Start") o["active"] = true;
  e.content().put_scene("start_active", scene);
  ASSERT_TRUE(e.load_scene_now("start_active"));
  e.frame();
  EXPECT_EQ(e.scene_name(), "room_name");
  EXPECT_TRUE(room->offline_mode());
}

// The lobby's own leaves go where the flow says: a region change with reachability reloads the
// lobby, Back (or no reachability) leads to the start screen. A disconnection the lobby did not ask
// for changes no scene: the connection wait explains it.
TEST_F(Flow, ALobbyDisconnectionReloadsOnlyAfterARegionChangeWithReachability) {
  struct Case {
    bool reachable, region_changed;
    const char* next;
  };
  const Case cases[] = {{true, true, "room_name"}, {false, true, "room_start"}, {true, false, "room_start"},
                        {false, false, "room_start"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reachable " << c.reachable << ", region changed " << c.region_changed);
    room->set_offline_mode(true);
    open_lobby();
    e.set_internet_reachable(c.reachable);
    const size_t loads = e.scenes_loaded().size();
    if (c.region_changed)
      ASSERT_TRUE(lobby()->dropboxSV->pick((lobby()->dropboxSV->value() + 1) % 6));
    else
      ASSERT_TRUE(click("Lobby/BtnBack"));
    e.frame();
    ASSERT_GT(e.scenes_loaded().size(), loads);
    EXPECT_EQ(e.scenes_loaded()[loads], c.next);
  }
  room->set_offline_mode(true);
  open_lobby();
  const size_t loads = e.scenes_loaded().size();
  room->disconnect();  // not the lobby's doing
  frames(5);
  EXPECT_EQ(e.scenes_loaded().size(), loads);
  EXPECT_EQ(e.scene_name(), "room_name");
}

TEST_F(Flow, PlayThenExitReturnsToTheLobbyTwoSecondsAfterLeaving) {
  open_lobby();
  ASSERT_TRUE(click("Lobby/BtnPlay"));
  frames(2);
  ASSERT_EQ(e.scene_name(), "room_game");
  ASSERT_TRUE(room->in_room());
  ASSERT_TRUE(click("BtnExit"));
  // The two seconds are 120 frames: the game is still open after 119 and the lobby is there after
  // 121, which pins the delay to within a frame or so.
  frames(119);
  EXPECT_EQ(e.scene_name(), "room_game");
  frames(2);
  EXPECT_EQ(e.scene_name(), "room_name");
  EXPECT_TRUE(room->offline_mode());
  EXPECT_FALSE(lobby()->ConnectInUpdate);
}

TEST_F(Flow, TheLoadingScreenReturnsToAnOfflineLobbyAfterFiveSeconds) {
  e.singletons().clear<OfflineRun>();  // a run that chose online play at the start screen
  for (bool in_offline_room : {true, false}) {
    SCOPED_TRACE(in_offline_room ? "from the offline room" : "from a lobby that never connected");
    if (in_offline_room) {
      room->set_offline_mode(true);
      ASSERT_TRUE(room->create_room({.name = "room"}));
    } else {
      room->set_offline_mode(false);
    }
    ASSERT_TRUE(e.load_scene_now("room_loading"));
    e.frame();
    EXPECT_TRUE(e.log().contains("loadgo() : 加载5s"));
    frames(298);
    EXPECT_EQ(e.scene_name(), "room_loading");
    frames(2);
    EXPECT_EQ(e.scene_name(), "room_name");
    EXPECT_TRUE(e.log().contains("进入离线模式"));
    EXPECT_TRUE(room->offline_mode());
    EXPECT_FALSE(room->in_room());
    EXPECT_FALSE(lobby()->obj_server0->active());
    // It says so, and how to get online again.
    EXPECT_TRUE(lobby()->obj_offline->active());
    EXPECT_EQ(lobby()->txt_offline_way->text, tr(e, "flow.lobby.offline_way"));
  }
}

}  // namespace
}  // namespace rf::test

namespace rf::test {
namespace {

TEST(Reachability, NamesAndTheSetUpCopiesTheAnswerIntoTheEngine) {
  for (auto r : {device::NetworkReach::none, device::NetworkReach::lan, device::NetworkReach::carrier})
    EXPECT_EQ(device::parse_reach(device::reach_name(r)), r);
  // An unknown or empty name yields no value rather than falling back to one of the three kinds.
  EXPECT_EQ(device::parse_reach("wifi"), std::nullopt);
  EXPECT_EQ(device::parse_reach(""), std::nullopt);
  for (auto r : {device::NetworkReach::none, device::NetworkReach::lan, device::NetworkReach::carrier}) {
    Engine e(arena_config());
    app::GameSetup setup{.offline = true};
    setup.reachability = std::make_shared<device::FixedReachability>(r);
    set_up_engine(e, setup);
    // Starting from the opposite value means the check can pass only if the frame copied the
    // answer over it.
    e.set_internet_reachable(r == device::NetworkReach::none);  // the opposite, until the first frame
    e.frame();
    EXPECT_EQ(e.internet_reachable(), r != device::NetworkReach::none) << device::reach_name(r);
  }
}

}  // namespace
}  // namespace rf::test
