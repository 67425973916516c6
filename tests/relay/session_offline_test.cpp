// Offline mode: the same Session, talking to the relay's room logic in-process. Everything happens
// at once, so the game code runs unchanged without a relay.
#include <gtest/gtest.h>

#include "session.h"
#include "tests/support/game_calls.h"

namespace rf::room {
namespace {

// Drives a single Session in offline mode and checks the return value of its calls, the state they
// leave and the events they queue. Nothing is pumped or waited for: the effect of a call can be
// read on the next line, while its events stay queued until next_event takes them. Offline mode
// has to be on before a room is created. Several tests empty the queue with drain after this
// set-up, so that a later drain shows just what the calls under test added.
std::vector<Event> drain(Session& s) {
  std::vector<Event> out;
  while (auto e = s.next_event()) out.push_back(std::move(*e));
  return out;
}

// Counts events whose variant holds exactly this type; each comparison adds 0 or 1.
template <class T>
size_t count(const std::vector<Event>& events) {
  size_t n = 0;
  for (const Event& e : events) n += std::holds_alternative<T>(e);
  return n;
}

TEST(OfflineSession, ReportsConnectedAndJoinsTheLocalRoomAtOnce) {
  Session s(test::with_game_calls(SessionSettings{}));
  EXPECT_EQ(s.state(), ConnectionState::Uninitialized);
  s.set_offline_mode(true);
  EXPECT_TRUE(s.offline_mode());
  EXPECT_TRUE(s.is_connected());
  EXPECT_FALSE(s.in_lobby());
  EXPECT_EQ(s.state_name(), "ConnectedToMaster");
  EXPECT_TRUE(s.create_room("room"));
  // Joined before create_room returned, without any poll.
  EXPECT_TRUE(s.in_room());
  EXPECT_TRUE(s.is_master());
  EXPECT_EQ(s.state_name(), "Joined");
  EXPECT_EQ(s.room_name(), "room");
  EXPECT_EQ(s.local_actor(), 1);
  ASSERT_EQ(s.players().size(), 1u);
  EXPECT_TRUE(s.others().empty());
  EXPECT_EQ(s.next_after_local(), nullptr);
  const auto events = drain(s);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<event::ConnectedToMaster>(events[0]));
  EXPECT_EQ(std::get<event::JoinedRoom>(events[1]).room, "room");
}

TEST(OfflineSession, ObjectsCallsAndStreamsWorkAsOnline) {
  Session s(test::with_game_calls(SessionSettings{}));
  s.set_offline_mode(true);
  ASSERT_TRUE(s.create_room("room"));
  drain(s);
  const ViewId avatar = s.instantiate({"Player", {1, 2, 0}, {}, 0, {}, false, false});
  const ViewId bot = s.instantiate({"AI001", {3, 4, 0}, {}, 0, {std::string("bot")}, true, true});
  EXPECT_EQ(avatar, 1001);
  EXPECT_EQ(bot, 100);
  EXPECT_TRUE(s.is_mine(avatar));
  EXPECT_TRUE(s.is_mine(bot)) << "the master acts for room objects";
  EXPECT_EQ(s.owner(bot), 0);
  EXPECT_EQ(s.owner(5), 0) << "scene views belong to the room";
  EXPECT_TRUE(s.send_state(bot, std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(s.send_transform(avatar, {}));

  const CallOutcome all = s.call(42, "C_box", CallTarget::All, {Vec3{5, 6, 0}});
  ASSERT_TRUE(all.run_locally);
  EXPECT_EQ(all.run_locally->sender, 1);
  EXPECT_EQ(all.run_locally->args, (std::vector<Value>{Vec3{5, 6, 0}}));
  // A call to the owner of a room object nobody owns goes to the others, never back to the sender.
  EXPECT_FALSE(s.call(bot, "AddScore", CallTarget::OwnerOfView, {}).run_locally);
  EXPECT_TRUE(s.call(avatar, "AddScore", CallTarget::OwnerOfView, {}).run_locally);

  EXPECT_TRUE(s.set_property("score", 40));
  EXPECT_EQ(s.property(1, "score"), 40);
  EXPECT_FALSE(s.set_master(1)) << "ignored offline";
  EXPECT_TRUE(s.destroy_all());
  EXPECT_EQ(s.object(avatar), nullptr);
  EXPECT_TRUE(drain(s).empty()) << "nobody else is there to answer";
}

TEST(OfflineSession, DisconnectSwitchesOfflineOffAndReportsAtOnce) {
  Session s(test::with_game_calls(SessionSettings{}));
  s.set_offline_mode(true);
  ASSERT_TRUE(s.create_room("room"));
  drain(s);
  s.disconnect();
  EXPECT_FALSE(s.offline_mode());
  EXPECT_FALSE(s.is_connected());
  EXPECT_FALSE(s.in_room());
  EXPECT_EQ(s.state_name(), "Disconnected");
  const auto events = drain(s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<event::Disconnected>(events[0]).cause, DisconnectCause::DisconnectByClientLogic);
}

TEST(OfflineSession, LeavingAndCreatingAgainGivesAFreshRoom) {
  Session s(test::with_game_calls(SessionSettings{}));
  s.set_offline_mode(true);
  ASSERT_TRUE(s.create_room("room"));
  s.instantiate({"Player", {}, {}, 0, {}, false, false});
  ASSERT_TRUE(s.leave_room());
  EXPECT_FALSE(s.in_room());
  EXPECT_EQ(s.state(), ConnectionState::ConnectedToMaster);
  ASSERT_TRUE(s.create_room("room"));
  EXPECT_TRUE(s.in_room());
  EXPECT_TRUE(s.object(1001) == nullptr);
  const auto events = drain(s);
  EXPECT_EQ(count<event::LeftRoom>(events), 1u);
  EXPECT_EQ(count<event::JoinedRoom>(events), 2u);
}

TEST(OfflineSession, HeldEventsWaitUntilTaken) {
  Session s(test::with_game_calls(SessionSettings{}));
  s.set_offline_mode(true);
  ASSERT_TRUE(s.create_room("room"));
  ASSERT_TRUE(s.leave_room());
  ASSERT_TRUE(s.create_room("room"));
  // Nothing taken yet: every event is still there, in order.
  EXPECT_TRUE(s.has_events());
  const auto events = drain(s);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<event::ConnectedToMaster>(events[0]));
  EXPECT_TRUE(std::holds_alternative<event::JoinedRoom>(events[1]));
  EXPECT_TRUE(std::holds_alternative<event::LeftRoom>(events[2]));
  EXPECT_TRUE(std::holds_alternative<event::JoinedRoom>(events[3]));
}

TEST(OfflineSession, SwitchingOfflineOnDropsAPendingOnlineConnectionSilently) {
  Session s(test::with_game_calls(SessionSettings{}));
  // Nothing listens on port 9 of loopback; the attempt would end with a failure report later.
  ASSERT_TRUE(s.connect({"127.0.0.1", 9}, "v1"));
  s.disconnect();
  s.set_offline_mode(true);
  const auto events = drain(s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<event::ConnectedToMaster>(events[0]));
  EXPECT_TRUE(s.is_connected());
}

TEST(OfflineSession, ANicknameIsTakenOnlyAsPlainTextWithinItsBytes) {
  Session s;
  s.set_offline_mode(true);
  ASSERT_TRUE(s.create_room("room"));
  const std::string sixteen = "正在生成敌人正在生成敌人正在生成";  // the lobby field's 16 characters
  const struct {
    std::string nickname;
    bool taken;
  } cases[] = {
      {sixteen, true},
      {std::string(64, 'n'), true},
      {"a b", true},
      {std::string(65, 'n'), false},
      {"a\nb", false},
      {"\x1b[31mred", false},
      {"\xC2\x85", false},  // C1 NEL
      {"\xFF", false},
  };
  for (const auto& c : cases) {
    const std::string before = s.nickname();
    EXPECT_EQ(s.set_nickname(c.nickname), c.taken) << c.nickname;
    const std::string expected = c.taken ? c.nickname : before;
    EXPECT_EQ(s.nickname(), expected) << c.nickname;
    EXPECT_EQ(s.local_player()->nickname, expected) << "the room's copy as well";
  }
}

TEST(OfflineSession, NoRoomOperationsOutsideARoom) {
  Session s(test::with_game_calls(SessionSettings{}));
  s.set_offline_mode(true);
  EXPECT_EQ(s.instantiate({"Player", {}, {}, 0, {}, false, false}), 0);
  EXPECT_FALSE(s.call(42, "C_box", CallTarget::All, {}).run_locally) << "outside a room nothing runs";
  EXPECT_FALSE(s.set_property("score", 1));
  EXPECT_FALSE(s.leave_room());
  EXPECT_EQ(s.allocate_view_id(), 0);
}

}  // namespace
}  // namespace rf::room
