// The lobby and the game without the room service: a relay nobody answers, a region file without
// the region the lobby uses, and a relay that goes away under the lobby and under a match. The
// waits are the engine's frame-stepped time; real relays on loopback run on the wall clock, so the
// tests that use one give each frame a millisecond of it.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "arena/Player_Control.h"
#include "arena/UI_Hero.h"
#include "lobby/connection_wait.h"
#include "lobby/flow_settings.h"
#include "lobby_fixture.h"
#include "platform/engine/ui_text.h"
#include "tests/support/relay_thread.h"

namespace rf::test {
namespace {

using room::DisconnectCause;

ConnectionWait* wait_of(const Engine& e) {
  Connect_Lobby* lobby = Connect_Lobby::In(e);
  return lobby ? lobby->object().get<ConnectionWait>() : nullptr;
}

// Frames until `done`, at most `seconds` of engine time and 30 s of the wall clock; `paced` gives
// each frame a millisecond of the wall clock for the relay and the transport, `realtime` its whole
// step (for the transport's own timeouts, which run on the wall clock).
bool frames_until(Engine& e, const std::function<bool()>& done, double seconds, bool paced = false,
                  bool realtime = false) {
  const double until = e.clock().unscaled_time() + seconds;
  const auto wall = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (e.clock().unscaled_time() >= until || std::chrono::steady_clock::now() > wall) return false;
    e.frame();
    if (realtime)
      std::this_thread::sleep_for(std::chrono::duration<double>(e.step()));
    else if (paced)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool shows(const Engine& e, const char* path) {
  const SceneObject* o = const_cast<Engine&>(e).find(path);
  return o && o->active();
}

class RelayDown : public LobbyTest {
 protected:
  RelayDown() : LobbyTest(false) { e.set_internet_reachable(true); }
};

// Nobody answers at the relay's address: within the wait the panel says why and offers both ways
// on; the lobby stays (no trip through the start screen); offline play is one load away.
TEST_F(RelayDown, TheLobbySaysWhyWithinTheWaitAndOffersOfflinePlay) {
  open_lobby();
  const double opened = e.clock().unscaled_time();
  const float wait = flow_settings(e).connect_wait_seconds;
  ASSERT_TRUE(frames_until(e, [&] { return wait_of(e)->reason_shown(); }, wait + 0.5));
  EXPECT_LE(e.clock().unscaled_time() - opened, wait + 0.1);
  EXPECT_TRUE(shows(e, "Connecting"));
  EXPECT_TRUE(shows(e, "Connecting/BtnOffline"));
  EXPECT_TRUE(shows(e, "Connecting/BtnRetry"));
  const std::string& reason = e.find("Connecting/Reason")->get<TextLabel>()->text;
  EXPECT_EQ(reason, ConnectionWait::reason_text(e, wait_of(e)->cause(), false));
  EXPECT_FALSE(reason.empty());
  // A retry while the attempt is still out waits for it rather than starting another.
  ASSERT_TRUE(click("Connecting/BtnRetry"));
  e.frame();
  EXPECT_EQ(e.find("Connecting/RetryLine")->get<TextLabel>()->text, tr(e, "flow.wait.retrying"));
  frames_until(e, [] { return false; }, 20);
  EXPECT_EQ(e.scenes_loaded().size(), 1u) << "the lobby stays where it is";

  ASSERT_TRUE(click("Connecting/BtnOffline"));
  e.frame();
  e.frame();
  EXPECT_EQ(e.scenes_loaded().size(), 2u);
  EXPECT_EQ(e.scene_name(), "room_name");
  EXPECT_TRUE(room->offline_mode());
  EXPECT_FALSE(lobby()->panel_connecting->active());
  EXPECT_TRUE(lobby()->obj_offline->active());
}

// What the panel says for each way a connection ends, in both languages: the player's words first,
// the cause's name after them for whoever reports it.
TEST(ConnectionReason, EachEndHasItsWordsAndItsCause) {
  Engine e(arena_config());
  set_up_engine(e);
  struct Case {
    DisconnectCause cause;
    bool lost;
    const char* key;
  };
  const Case cases[] = {
      {DisconnectCause::None, false, "flow.wait.timed_out"},
      {DisconnectCause::ExceptionOnConnect, false, "flow.wait.unreachable"},
      {DisconnectCause::DisconnectByServerLogic, false, "flow.wait.refused"},
      {DisconnectCause::ClientTimeout, false, "flow.wait.timed_out"},
      {DisconnectCause::InvalidVersion, false, "flow.wait.version"},
      {DisconnectCause::InvalidRegion, false, "flow.wait.region"},
      {DisconnectCause::ClientTimeout, true, "flow.wait.lost"},
      {DisconnectCause::DisconnectByServerLogic, true, "flow.wait.lost"},
  };
  for (Language language : kLanguages) {
    ui_text(e)->set_language(language);
    for (const Case& c : cases) {
      const std::string text = ConnectionWait::reason_text(e, c.cause, c.lost);
      const std::string words = tr(e, c.key, {"asia"});
      SCOPED_TRACE(text);
      EXPECT_EQ(text.rfind(words, 0), 0u);
      if (c.cause != DisconnectCause::None)
        EXPECT_NE(text.find(std::string(room::disconnect_cause_name(c.cause))), std::string::npos);
    }
  }
}

TEST(RegionFile, WithoutTheLobbysRegionItIsAnErrorOnScreenAndInTheLogAndNeverALoop) {
  const std::string path = ::testing::TempDir() + "/regions_without_asia.txt";
  std::ofstream(path) << "eu = 127.0.0.1:7770\nus = 127.0.0.1:7771\n";
  Engine e(arena_config());
  set_up_engine(e, {.regions_file = path});
  e.set_internet_reachable(true);
  ASSERT_TRUE(e.load_scene_now("room_name"));
  for (int i = 0; i < 3; ++i) e.frame();
  ConnectionWait* wait = wait_of(e);
  ASSERT_NE(wait, nullptr);
  EXPECT_TRUE(wait->reason_shown()) << "no wait can mend it: said at once";
  EXPECT_EQ(wait->cause(), DisconnectCause::InvalidRegion);
  const std::string& reason = e.find("Connecting/Reason")->get<TextLabel>()->text;
  EXPECT_EQ(reason, ConnectionWait::reason_text(e, DisconnectCause::InvalidRegion, false));
  EXPECT_NE(reason.find("asia"), std::string::npos);
  EXPECT_TRUE(e.log().contains("the region file has no \"asia\" region"));
  for (int i = 0; i < 60 * 40; ++i) e.frame();
  EXPECT_EQ(e.scenes_loaded().size(), 1u);
  EXPECT_EQ(wait->retries(), 0) << "no retry can reach a region that is not there";
  EXPECT_LT(wait->next_retry_at(), 0);
  std::remove(path.c_str());
}

// A relay that goes away under the lobby: the loss is said at once, the retries back off (2 s,
// then 4 s), and once a relay answers again on that address a retry reaches the lobby and the
// panel goes. The leaves the lobby asks for are no loss.
TEST(RelayGoes, UnderTheLobbyItIsSaidRetriedWithBackoffAndMendedWhenItComesBack) {
  auto relay = std::make_unique<RelayThread>();
  const uint16_t port = relay->port();
  Engine e(arena_config());
  set_up_engine(e, {.relay = "127.0.0.1:" + std::to_string(port)});
  e.set_internet_reachable(true);
  room::RoomClient* rc = e.module<room::RoomClient>();
  ASSERT_TRUE(e.load_scene_now("room_name"));
  ASSERT_TRUE(frames_until(e, [&] { return rc->in_lobby(); }, 30, true));
  e.frame();
  EXPECT_FALSE(Connect_Lobby::In(e)->panel_connecting->active());

  // Back, and a region change, are the lobby's own leaves.
  ASSERT_TRUE(e.find("Lobby/BtnBack")->get<Button>()->click());
  ASSERT_TRUE(frames_until(e, [&] { return e.scene_name() == "room_start"; }, 5, true));
  EXPECT_EQ(rc->take_loss(), std::nullopt);
  ASSERT_TRUE(e.find("Screen/BtnOnline")->get<Button>()->click());
  ASSERT_TRUE(frames_until(e, [&] { return e.scene_name() == "room_name" && rc->in_lobby(); }, 30, true));
  const size_t loads = e.scenes_loaded().size();
  ASSERT_TRUE(Connect_Lobby::In(e)->dropboxSV->pick(2));
  ASSERT_TRUE(frames_until(e, [&] { return e.scenes_loaded().size() > loads && rc->in_lobby(); }, 30, true));
  EXPECT_EQ(rc->take_loss(), std::nullopt);
  e.frame();

  relay.reset();
  // The transport finds the relay gone on the wall clock: frames at their real pace from here.
  ASSERT_TRUE(frames_until(e, [&] { return wait_of(e)->reason_shown(); }, 20, true, true));
  const std::optional<DisconnectCause> loss = rc->take_loss();
  ASSERT_TRUE(loss.has_value());
  EXPECT_EQ(e.find("Connecting/Reason")->get<TextLabel>()->text, ConnectionWait::reason_text(e, *loss, true));
  EXPECT_NEAR(wait_of(e)->next_retry_at() - e.clock().unscaled_time(), 2, 0.1);
  // The first retry finds nobody there; the next waits twice as long.
  ASSERT_TRUE(frames_until(e, [&] { return wait_of(e)->retries() == 1; }, 3, true, true));
  ASSERT_TRUE(frames_until(e, [&] { return wait_of(e)->next_retry_at() >= 0; }, 20, true, true));
  EXPECT_NEAR(wait_of(e)->next_retry_at() - e.clock().unscaled_time(), 4, 0.1);

  relay = std::make_unique<RelayThread>([port](relay::ServerSettings& s) { s.port = port; });
  ASSERT_TRUE(frames_until(e, [&] { return rc->in_lobby(); }, 10, true, true));
  e.frame();
  EXPECT_FALSE(Connect_Lobby::In(e)->panel_connecting->active());
  EXPECT_FALSE(wait_of(e)->reason_shown());
  EXPECT_EQ(e.scene_name(), "room_name");
  EXPECT_EQ(e.scenes_loaded().size(), loads + 1) << "nothing reloaded the lobby meanwhile";
}

// A relay that goes away under a match (its thread ended, or its socket closed too): the game goes back to
// the lobby within the wait, pays the score the HUD shows as the exit button would, and the lobby
// says at once what happened.
TEST(RelayGoes, UnderAMatchTheGameGoesBackToTheLobbyWithinTheWaitAndKeepsTheAward) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "thread ended" : "socket closed");
    auto relay = std::make_unique<RelayThread>();
    Engine e(arena_config());
    set_up_engine(e, {.relay = "127.0.0.1:" + std::to_string(relay->port())});
    e.set_internet_reachable(true);
    room::RoomClient* rc = e.module<room::RoomClient>();
    ASSERT_TRUE(e.load_scene_now("room_name"));
    ASSERT_TRUE(frames_until(e, [&] { return rc->in_lobby(); }, 30, true));
    ASSERT_TRUE(e.find("Lobby/BtnPlay")->get<Button>()->click());
    ASSERT_TRUE(frames_until(e, [&] { return UI_Hero::In(e) && UI_Hero::In(e)->player.get(); }, 30, true));
    const int gold = e.prefs().get_int("gold");
    UI_Hero::In(e)->player->player_score = 1234;  // the HUD shows it from the next frame

    if (silent)
      relay->stop();  // the thread ends: nobody serves the port any more
    else
      relay.reset();  // the socket goes as well
    const double lost_at = e.clock().unscaled_time();
    const float wait = flow_settings(e).connect_wait_seconds;
    // The transport finds the relay gone on the wall clock: frames at their real pace from here.
    ASSERT_TRUE(frames_until(e, [&] { return e.scene_name() == "room_name"; }, wait, true, true));
    EXPECT_LE(e.clock().unscaled_time() - lost_at, wait);
    EXPECT_EQ(e.prefs().get_int("gold"), gold + 123);
    e.frame();
    ASSERT_NE(wait_of(e), nullptr);
    EXPECT_TRUE(wait_of(e)->reason_shown());
    EXPECT_TRUE(e.find("Connecting/BtnOffline")->active());
    EXPECT_TRUE(rc->take_loss().has_value()) << "a loss, to be printed with its cause";
    EXPECT_EQ(std::vector<std::string>(e.scenes_loaded().begin(), e.scenes_loaded().end()),
              (std::vector<std::string>{"room_name", "room_game", "room_name"}));
  }
}

// A game whose connection never comes (Play pressed while connecting to nobody) does not wait for
// ever: after the wait it goes back to the lobby, which says so.
TEST_F(RelayDown, AGameWithoutARoomGoesBackToTheLobbyAfterTheWait) {
  ASSERT_TRUE(room->connect("asia", "test"));
  ASSERT_TRUE(e.load_scene_now("room_game"));
  const float wait = flow_settings(e).connect_wait_seconds;
  frames_until(e, [] { return false; }, wait - 0.5);
  EXPECT_EQ(e.scene_name(), "room_game");
  ASSERT_TRUE(frames_until(e, [&] { return e.scene_name() == "room_name"; }, 1));
  e.frame();
  EXPECT_TRUE(wait_of(e)->reason_shown());
  EXPECT_TRUE(e.find("Connecting/BtnRetry")->active());
}

}  // namespace
}  // namespace rf::test
