// The relay's room logic without any network: what each peer receives for what others send, and
// which requests the room rules refuse.
#include <gtest/gtest.h>

#include <map>

#include "relay_core.h"
#include "tests/support/game_calls.h"
#include "view_ids.h"

namespace rf::relay {
namespace {

using namespace rf::room;

// Decodes everything the core sends, per peer, and records closed connections.
class Recorder final : public RelayOutput {
 public:
  // Reads one frame per call. The ASSERTs return from this function, so a frame that fails to
  // decode fails the test and is not recorded in the inbox.
  void send(PeerId peer, ByteView frame, Delivery delivery) override {
    FrameReader frames(frame);
    Frame f;
    ASSERT_EQ(frames.next(f), DecodeError::None);
    ToClientMessage m;
    ASSERT_EQ(decode(f, m), DecodeError::None);
    // Byte views must not outlive the call: keep a copy of state payloads.
    if (auto* s = std::get_if<StateRelayed>(&m)) payloads[peer].emplace_back(s->payload.begin(), s->payload.end());
    // The stored StateRelayed still holds its view into the frame, which is gone after this call,
    // so tests read state bytes from payloads. Its index counts state messages only:
    // payloads[3].at(0) is peer 3's first state message, wherever that sits in the inbox.
    inbox[peer].push_back({std::move(m), delivery});
  }
  // What the peer received earlier stays in the inbox, so a test can still read the Kick of a
  // connection that has been closed.
  void close(PeerId peer, DisconnectCause cause) override { closed[peer] = cause; }

  // Picks the messages of type T in the order they arrived. A peer that received nothing gives an
  // empty vector, and the lookup by find adds no entry for it.
  template <class T>
  std::vector<T> all(PeerId peer) const {
    std::vector<T> out;
    if (auto it = inbox.find(peer); it != inbox.end())
      for (const auto& [m, d] : it->second)
        if (auto* v = std::get_if<T>(&m)) out.push_back(*v);
    return out;
  }
  template <class T>
  size_t count(PeerId peer) const {
    return all<T>(peer).size();
  }
  // Leaves closed as it is: a closed connection stays recorded for the whole test, while messages
  // are counted from the last clear.
  void clear() {
    inbox.clear();
    payloads.clear();
  }

  std::map<PeerId, std::vector<std::pair<ToClientMessage, Delivery>>> inbox;
  std::map<PeerId, std::vector<std::vector<uint8_t>>> payloads;
  std::map<PeerId, DisconnectCause> closed;
};

class RelayCoreTest : public ::testing::Test {
 protected:
  RelayCoreTest() : core_(make_limits(), test::game_call_table(), out_, stats_, log_) {}

  // Static, so it can run while the fixture is still being constructed and so tests can ask for
  // the very limits the core was given instead of repeating their numbers.
  static RelayLimits make_limits() {
    RelayLimits l;
    l.random_seed = 7;
    l.bad_packet_limit = 3;
    return l;
  }

  // Connects and introduces a peer; it ends up in the lobby.
  void hello(PeerId peer, const std::string& version = "v1", const std::string& nick = "p") {
    // The connection must be registered before its first packet. Time comes from now_ alone, so
    // nothing ages until a test moves it or passes a later time to tick.
    core_.on_connect(peer, now_);
    send(peer, Hello{kProtocolVersion, version, nick});
    send(peer, JoinLobby{});
  }
  template <class M>
  void send(PeerId peer, const M& m) {
    // One message travels in one packet. A failed ASSERT here leaves this helper only, and the
    // test that called it runs on.
    std::vector<uint8_t> packet;
    ASSERT_TRUE(encode(m, packet));
    core_.on_packet(peer, packet, now_);
  }
  // Peer 1 creates room "r"; peers 2..n join it by name.
  void room_of(int n, uint8_t max_players = 8) {
    // Joining in ascending order into a new room gives peer p the actor number p. The tests rely
    // on that when they use peer and actor numbers interchangeably. The final clear drops the
    // setup traffic, so later counts start from zero.
    for (int p = 1; p <= n; ++p) hello(p);
    send(1, CreateRoom{"r", max_players, true, true});
    for (int p = 2; p <= n; ++p) send(p, JoinRoom{"r"});
    out_.clear();
  }
  // The caller picks a view that suits the sender: a player object of actor 2 needs a number such
  // as 2001, a room object one in 100..999. Neither is checked here, which lets tests pass wrong
  // numbers on purpose.
  SpawnInfo spawn(ViewId view, bool room_owned = false, bool transfer = false) {
    SpawnInfo s;
    s.view = view;
    s.template_name = room_owned ? "AI001" : "Player";
    s.room_owned = room_owned;
    s.transfer_allowed = transfer;
    return s;
  }
  // `to` asks for the object and `approver`, the player the relay asks, agrees.
  void hand_over(ViewId view, PeerId to, PeerId approver) {
    // The request has to come first, because an answer without a waiting request is refused. The
    // approver is the current owner, or the master for an object the room owns. The messages this
    // causes stay in the inbox, so tests that count owner changes clear it afterwards.
    send(to, RequestOwnership{view});
    send(approver, AnswerOwnership{view, ActorId(to), true});
  }
  // Gathers the reasons since the last clear, oldest first. A comparison with a whole vector
  // therefore also proves that no other refusal reached the peer.
  std::vector<std::string> refusals(PeerId peer) {
    std::vector<std::string> out;
    for (const OperationFailed& f : out_.all<OperationFailed>(peer)) out.push_back(f.reason);
    return out;
  }

  uint64_t now_ = 1000;
  Recorder out_;
  RelayStats stats_;
  RelayLog log_{nullptr};
  // Declared last because its constructor takes out_, stats_ and log_, and members are built in
  // the order of declaration. It is also destroyed first, while they still exist.
  RelayCore core_;
};

TEST_F(RelayCoreTest, HelloIsWelcomedAndTheLobbyJoined) {
  hello(1);
  ASSERT_EQ(out_.count<Welcome>(1), 1u);
  EXPECT_EQ(out_.all<Welcome>(1)[0].max_message_bytes, make_limits().max_message_bytes);
  EXPECT_EQ(out_.count<JoinedLobby>(1), 1u);
}

TEST_F(RelayCoreTest, RandomJoinFillsARoomToItsCapacityThenFails) {
  for (int p = 1; p <= 9; ++p) hello(p);
  send(1, JoinRandom{});
  EXPECT_EQ(out_.count<JoinRandomFailed>(1), 1u) << "no room exists yet";
  send(1, CreateRoom{"", 8, true, true});
  // The creator takes one of the eight places and peers 2 to 8 the other seven, which leaves peer
  // 9 without one.
  for (int p = 2; p <= 8; ++p) send(p, JoinRandom{});
  const Room* room = core_.room_of(1);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->actors(), (std::vector<ActorId>{1, 2, 3, 4, 5, 6, 7, 8}));
  for (int p = 2; p <= 8; ++p) EXPECT_EQ(core_.room_of(p), room);
  // The two ways of joining fail with different messages: a random join answers JoinRandomFailed,
  // a join by name answers OperationFailed with a reason.
  send(9, JoinRandom{});
  EXPECT_EQ(out_.count<JoinRandomFailed>(9), 1u);
  send(9, JoinRoom{room->name()});
  EXPECT_EQ(refusals(9), std::vector<std::string>{"the room is full"});
  // The joiner sees everybody, the others see the joiner.
  const auto joined = out_.all<JoinedRoom>(8);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].players.size(), 8u);
  EXPECT_EQ(joined[0].actor, 8);
  EXPECT_EQ(joined[0].master, 1);
  // Each join is announced to those already inside, so the creator hears of peers 2 to 8, seven in
  // all.
  EXPECT_EQ(out_.count<PlayerJoined>(1), 7u);
}

TEST_F(RelayCoreTest, RandomJoinSkipsClosedAndHiddenRooms) {
  for (int p = 1; p <= 3; ++p) hello(p);
  // The last two fields are visible and open, in that order: this room is visible but not open,
  // the next one open but not visible. Either one alone keeps a random join out.
  send(1, CreateRoom{"closed", 8, true, false});
  send(2, CreateRoom{"hidden", 8, false, true});
  send(3, JoinRandom{});
  EXPECT_EQ(out_.count<JoinRandomFailed>(3), 1u);
  send(3, JoinRoom{"hidden"});  // hidden rooms are still joined by name
  EXPECT_EQ(core_.room_of(3), core_.room_of(2));
}

TEST_F(RelayCoreTest, DifferentGameVersionsNeverMeet) {
  hello(1, "v1");
  hello(2, "v2");
  send(1, CreateRoom{"room", 8, true, true});
  send(2, JoinRandom{});
  EXPECT_EQ(out_.count<JoinRandomFailed>(2), 1u);
  // The refusal is the one for a room that does not exist, so the answer does not reveal that
  // another version uses the name.
  send(2, JoinRoom{"room"});
  EXPECT_EQ(refusals(2), std::vector<std::string>{"no such room"});
  send(2, CreateRoom{"room", 8, true, true});  // the same name is free in another version
  ASSERT_NE(core_.room_of(2), nullptr);
  EXPECT_NE(core_.room_of(2), core_.room_of(1));
  EXPECT_EQ(core_.room_count(), 2u);
}

TEST_F(RelayCoreTest, MasterMovesToTheLowestActorAndOnlyTheMasterHandsItOver) {
  room_of(4);
  send(3, SetMaster{2});
  EXPECT_EQ(refusals(3), std::vector<std::string>{"only the master client may hand the role over"});
  // The role goes from 1 to 3 by request. When 3 leaves, the lowest of 1, 2 and 4 takes over, and
  // when 1 disconnects, the lower of 2 and 4 does.
  send(1, SetMaster{3});
  EXPECT_EQ(core_.room_of(1)->master(), 3);
  // Everyone in the room is told, including the old master who asked for the change and the new
  // one.
  for (PeerId p = 1; p <= 4; ++p) ASSERT_EQ(out_.all<MasterChanged>(p).size(), 1u) << p;
  out_.clear();
  send(3, LeaveRoom{});
  EXPECT_EQ(core_.room_of(1)->master(), 1);
  EXPECT_EQ(out_.all<MasterChanged>(2).at(0).actor, 1);
  EXPECT_EQ(out_.count<LeftRoom>(3), 1u);
  core_.on_disconnect(1);  // a lost connection hands it on just like a leave
  EXPECT_EQ(core_.room_of(2)->master(), 2);
}

TEST_F(RelayCoreTest, LateJoinerReceivesEveryCachedObjectInOrderWithItsOwner) {
  room_of(2);
  send(1, Instantiate{spawn(1001)});
  send(1, Instantiate{spawn(150, true, true)});
  send(2, Instantiate{spawn(2001)});
  // The late joiner must be told the present owner, not the one at creation. Of the three objects
  // made in the order 1001, 150, 2001, the first is destroyed below, so 150 and 2001 remain in
  // that order.
  hand_over(150, 2, 1);
  send(1, Destroy{1001});
  hello(3);
  send(3, JoinRoom{"r"});
  const auto objects = out_.all<Instantiated>(3);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].spawn.view, 150);
  // A room object has creator 0 although the master's request made it, and the creator stays 0
  // after player 2 becomes its owner.
  EXPECT_EQ(objects[0].creator, 0);
  EXPECT_EQ(objects[0].owner, 2);
  EXPECT_EQ(objects[1].spawn.view, 2001);
  EXPECT_EQ(objects[1].owner, 2);
  // JoinedRoom comes first, so the joiner knows the room before its objects.
  EXPECT_TRUE(std::holds_alternative<JoinedRoom>(out_.inbox[3].at(out_.inbox[3].size() - 3).first));
}

struct IdCase {
  const char* name;
  // Must be 1 or 2, since the loop takes the other one of the two as the observer.
  PeerId sender;
  SpawnInfo spawn;
  const char* refusal;  // null: accepted
};

TEST_F(RelayCoreTest, IdentityNumbersMustLieInTheSendersRange) {
  room_of(2);
  // Takes 1005 beforehand, so that the case named "taken" fails for being in use and not for its
  // range.
  send(1, Instantiate{spawn(1005)});
  const std::vector<IdCase> cases = {
      {"own range", 2, spawn(2001), nullptr},
      {"another player's range", 2, spawn(1002), "view id outside the sender's range"},
      {"the x000 slot", 2, spawn(2000), "view id outside the sender's range"},
      {"scene range", 2, spawn(5), "view id outside the sender's range"},
      {"taken", 1, spawn(1005), "view id in use"},
      {"room object by a non-master", 2, spawn(150, true), "only the master client creates room objects"},
      {"room object outside 100..999", 1, spawn(1500, true), "room object id outside 100..999"},
      {"room object by the master", 1, spawn(999, true), nullptr},
  };
  for (const IdCase& c : cases) {
    out_.clear();
    send(c.sender, Instantiate{c.spawn});
    const auto r = refusals(c.sender);
    if (c.refusal) {
      EXPECT_EQ(r, std::vector<std::string>{c.refusal}) << c.name;
      // The other player is the witness: a refused object must not reach it, and an accepted one
      // must reach it exactly once.
      EXPECT_EQ(out_.count<Instantiated>(c.sender == 1 ? 2 : 1), 0u) << c.name;
    } else {
      EXPECT_TRUE(r.empty()) << c.name;
      EXPECT_EQ(out_.count<Instantiated>(c.sender == 1 ? 2 : 1), 1u) << c.name;
    }
  }
}

TEST_F(RelayCoreTest, OwnershipMovesOnlyOnTheApprovalOfThePlayerAsked) {
  room_of(3);
  send(1, Instantiate{spawn(150, true, true)});
  send(1, Instantiate{spawn(1001, false, false)});
  send(2, Instantiate{spawn(2001, false, true)});
  out_.clear();
  // View 1001 was created without the transfer flag, so the request is refused at once and its
  // owner is never asked.
  send(3, RequestOwnership{1001});
  EXPECT_EQ(refusals(3), std::vector<std::string>{"the object's template does not allow transfer"});
  // A room object: the master is asked; nothing moves until it agrees.
  send(3, RequestOwnership{150});
  ASSERT_EQ(out_.all<OwnershipRequested>(1).size(), 1u);
  EXPECT_EQ(out_.all<OwnershipRequested>(1)[0].requester, 3);
  EXPECT_EQ(out_.count<OwnershipRequested>(2), 0u);
  send(3, RequestOwnership{150});
  EXPECT_EQ(out_.count<OwnershipRequested>(1), 1u) << "a repeat while waiting is not passed on again";
  EXPECT_EQ(core_.room_of(1)->owner_of(150), 0);
  // Neither a bystander nor the requester can approve. Player 3 already has the template refusal
  // in its inbox, which is why its check looks at the last reason only.
  send(2, AnswerOwnership{150, 3, true});
  EXPECT_EQ(refusals(2), std::vector<std::string>{"only the player asked may answer"});
  send(3, AnswerOwnership{150, 3, true});
  EXPECT_EQ(refusals(3).back(), "only the player asked may answer");
  send(1, AnswerOwnership{150, 3, true});
  for (PeerId p = 1; p <= 3; ++p) EXPECT_EQ(out_.all<OwnerChanged>(p).at(0).owner, 3) << p;
  // The first approval used up the request, so the same answer again finds nothing waiting.
  send(1, AnswerOwnership{150, 3, true});
  EXPECT_EQ(refusals(1), std::vector<std::string>{"no such ownership request waiting"}) << "an answer counts once";

  // A player's object: its owner is asked, and a refusal leaves it where it is.
  out_.clear();
  // Here the master is the one asking, and the owner, player 2, still decides. A refusal also ends
  // the request, which leaves no transfer pending.
  send(1, RequestOwnership{2001});
  ASSERT_EQ(out_.count<OwnershipRequested>(2), 1u);
  send(2, AnswerOwnership{2001, 1, false});
  EXPECT_EQ(core_.room_of(1)->owner_of(2001), 2);
  EXPECT_EQ(out_.count<OwnerChanged>(1), 0u);
  EXPECT_EQ(core_.room_of(1)->pending_transfers(), 0u);
}

TEST_F(RelayCoreTest, WaitingOwnershipRequestsAreBoundedAndLapse) {
  room_of(3);
  const uint32_t per_player = make_limits().max_pending_transfers_per_player;
  for (uint32_t i = 0; i < per_player + 4; ++i) send(1, Instantiate{spawn(ViewId(1001 + i), false, true)});
  out_.clear();
  // The first per_player requests are passed on to the owner and the last four are refused, each
  // with its own message.
  for (uint32_t i = 0; i < per_player + 4; ++i) send(2, RequestOwnership{ViewId(1001 + i)});
  EXPECT_EQ(out_.count<OwnershipRequested>(1), per_player);
  EXPECT_EQ(refusals(2), std::vector<std::string>(4, "too many ownership requests waiting"));
  EXPECT_EQ(core_.room_of(1)->pending_transfers(), per_player);
  // Another player's requests still get through.
  send(3, RequestOwnership{1001});
  EXPECT_EQ(out_.count<OwnershipRequested>(1), per_player + 1);
  // Unanswered, they lapse; a late approval then moves nothing.
  now_ += make_limits().transfer_timeout_ms;
  send(1, AnswerOwnership{1001, 2, true});
  EXPECT_EQ(refusals(1), std::vector<std::string>{"no such ownership request waiting"});
  EXPECT_EQ(core_.room_of(1)->owner_of(1001), 1);
  EXPECT_EQ(core_.room_of(1)->pending_transfers(), 0u);
}

TEST_F(RelayCoreTest, OnlyTheOwnerDestroysStreamsAndMovesAnObject) {
  static const uint8_t payload[] = {1, 2, 3};
  room_of(3);
  send(1, Instantiate{spawn(1001)});
  send(1, Instantiate{spawn(150, true, true)});  // room object, owner 0: the master acts for it
  out_.clear();
  const uint64_t refused_before = stats_.dropped_refused.get();
  send(2, Destroy{1001});
  send(2, StateUpdate{1001, ByteView(payload)});
  send(2, TransformUpdate{1001, {}});
  send(2, StateUpdate{150, ByteView(payload)});
  send(2, DestroyAll{});
  send(2, DestroyPlayerObjects{1});
  // Six requests give three messages. The two state updates and the transform update are dropped
  // without a reply, but they count in dropped_refused like the other three.
  EXPECT_EQ(refusals(2), (std::vector<std::string>{"not the owner of the object",
                                                   "only the master client may destroy all objects",
                                                   "a player may destroy only its own objects"}));
  EXPECT_EQ(stats_.dropped_refused.get() - refused_before, 6u);
  EXPECT_TRUE(out_.inbox[1].empty() && out_.inbox[3].empty()) << "nothing reached the others";
  EXPECT_TRUE(core_.room_of(1)->has_object(1001));

  send(1, StateUpdate{150, ByteView(payload)});
  send(1, TransformUpdate{1001, {5, {1, 2, 0}, {}, 1}});
  ASSERT_EQ(out_.count<StateRelayed>(2), 1u);
  EXPECT_EQ(out_.payloads[3].at(0), (std::vector<uint8_t>{1, 2, 3}));
  // State updates go out unreliably. The update for 150 was sent before the transform, so it is
  // the first entry in player 3's inbox.
  EXPECT_EQ(out_.inbox[3].at(0).second, Delivery::Unreliable);
  EXPECT_EQ(out_.all<TransformRelayed>(3).at(0).sample.time_ms, 5u);
  EXPECT_EQ(out_.count<StateRelayed>(1), 0u) << "the sender is not echoed";

  // Once handed to player 2, the object is player 2's to stream, no longer the master's.
  hand_over(150, 2, 1);
  // Player 3 already holds a state message from before the hand-over, which would spoil the zero
  // expected next.
  out_.clear();
  send(1, StateUpdate{150, ByteView(payload)});
  EXPECT_EQ(out_.count<StateRelayed>(3), 0u);
  send(2, StateUpdate{150, ByteView(payload)});
  EXPECT_EQ(out_.count<StateRelayed>(3), 1u);
}

TEST_F(RelayCoreTest, APlayerWritesOnlyItsOwnProperties) {
  room_of(2);
  send(2, SetProperty{1, {"score", 999}});
  EXPECT_EQ(refusals(2), std::vector<std::string>{"a player may write only its own properties"});
  EXPECT_EQ(out_.count<PropertyChanged>(1), 0u);
  send(2, SetProperty{2, {"score", 30}});
  ASSERT_EQ(out_.count<PropertyChanged>(1), 1u);
  EXPECT_EQ(out_.all<PropertyChanged>(1)[0].actor, 2);
  EXPECT_EQ(out_.all<PropertyChanged>(1)[0].property.value, 30);
  hello(3);
  send(3, JoinRoom{"r"});
  // Entry 1 is actor 2, as the players are listed from actor 1 up. The joiner gets the accepted 30
  // inside JoinedRoom and needs no separate PropertyChanged.
  EXPECT_EQ(out_.all<JoinedRoom>(3).at(0).players.at(1).properties.at(0), (Property{"score", 30}));
}

struct CallCase {
  const char* name;
  PeerId sender;
  RemoteCall call;
  // In ascending order, because the test collects receivers by walking the peers from 1 to 4.
  // Empty means the call is dropped.
  std::vector<PeerId> receivers;
};

TEST_F(RelayCoreTest, RemoteCallsReachTheirTargetsStampedWithTheSender) {
  room_of(4);
  send(1, Instantiate{spawn(150, true, true)});  // a bot still owned by the room
  send(1, Instantiate{spawn(160, true, true)});
  hand_over(160, 3, 1);  // a bot handed to player 3
  send(2, Instantiate{spawn(2001)});
  const std::vector<CallCase> cases = {
      {"all: the sender ran its copy already", 2, {42, "C_box", CallTarget::All, 0, {Vec3{1, 2, 0}}}, {1, 3, 4}},
      {"others", 3, {42, "C_box", CallTarget::Others, 0, {Vec3{4, 5, 0}}}, {1, 2, 4}},
      {"one player", 1, {2001, "AddScore", CallTarget::Actor, 4, {}}, {4}},
      {"owner of a player object", 4, {2001, "AddScore", CallTarget::OwnerOfView, 0, {}}, {2}},
      {"owner of a handed-over bot", 2, {160, "AddScore", CallTarget::OwnerOfView, 0, {}}, {3}},
      {"no addressee: the others, not the sender", 4, {150, "AddScore", CallTarget::OwnerOfView, 0, {}}, {1, 2, 3}},
      {"no addressee on a scene view", 2, {7, "C_box", CallTarget::OwnerOfView, 0, {Vec3{}}}, {1, 3, 4}},
      {"a player not in the room", 2, {42, "AddScore", CallTarget::Actor, 9, {}}, {}},
      {"a view that does not exist", 2, {3001, "AddScore", CallTarget::All, 0, {}}, {}},
      {"a bot's death, from the master running the room's bot", 1, {150, "BotKilled", CallTarget::Actor, 4, {}}, {4}},
      {"a bot's death, from the player running it", 3, {160, "BotKilled", CallTarget::Actor, 2, {}}, {2}},
      {"a bot's death, from a player not running it", 2, {160, "BotKilled", CallTarget::Actor, 4, {}}, {}},
      {"a bot's death, from the master for a bot it handed over", 1, {160, "BotKilled", CallTarget::Actor, 4, {}}, {}},
      {"a bot's death with an argument", 1, {150, "BotKilled", CallTarget::Actor, 4, {int32_t(1)}}, {}},
  };
  for (const CallCase& c : cases) {
    out_.clear();
    send(c.sender, c.call);
    std::vector<PeerId> got;
    for (PeerId p = 1; p <= 4; ++p) {
      const auto calls = out_.all<RemoteCallRelayed>(p);
      if (calls.empty()) continue;
      got.push_back(p);
      EXPECT_EQ(calls[0].sender, ActorId(c.sender)) << c.name;
      EXPECT_EQ(calls[0].method, c.call.method) << c.name;
      EXPECT_EQ(calls[0].args, c.call.args) << c.name;
    }
    EXPECT_EQ(got, c.receivers) << c.name;
  }
}

TEST_F(RelayCoreTest, ALeaverTakesItsObjectsAndHandsBackWhatItHeld) {
  room_of(3);
  send(1, Instantiate{spawn(150, true, true)});
  send(1, Instantiate{spawn(1001, false, true)});
  send(2, Instantiate{spawn(2001)});
  send(2, Instantiate{spawn(2002)});
  hand_over(150, 2, 1);   // a room object held by player 2
  hand_over(1001, 2, 1);  // player 1's object held by player 2
  // Drops the owner changes of the two hand-overs, so those counted below come from the leave
  // alone.
  out_.clear();
  send(2, LeaveRoom{});
  const Room* room = core_.room_of(1);
  EXPECT_FALSE(room->has_object(2001));
  EXPECT_FALSE(room->has_object(2002));
  EXPECT_EQ(room->owner_of(150), 0) << "room objects fall back to the room";
  EXPECT_EQ(room->owner_of(1001), 1) << "player objects fall back to their creator";
  for (PeerId p : {1u, 3u}) {
    EXPECT_EQ(out_.all<PlayerLeft>(p).at(0).actor, 2);
    EXPECT_EQ(out_.all<PlayerObjectsDestroyed>(p).at(0).actor, 2);
    // One change each for 150, back to owner 0, and 1001, back to player 1. The leaver's own 2001
    // and 2002 produce no owner change and are covered by PlayerObjectsDestroyed.
    EXPECT_EQ(out_.count<OwnerChanged>(p), 2u);
  }
}

TEST_F(RelayCoreTest, AnEmptyRoomIsRemovedAndItsNameFreed) {
  room_of(2);
  send(1, Instantiate{spawn(150, true)});
  EXPECT_EQ(core_.room_count(), 1u);
  // One player leaves by request and the other by a lost connection, and the room goes once both
  // are out. Peer 1 is still connected and can create again.
  send(1, LeaveRoom{});
  core_.on_disconnect(2);
  EXPECT_EQ(core_.room_count(), 0u);
  EXPECT_EQ(stats_.rooms.get(), 0u);
  send(1, CreateRoom{"r", 8, true, true});
  ASSERT_NE(core_.room_of(1), nullptr);
  EXPECT_EQ(core_.room_of(1)->object_count(), 0u) << "a new room of the same name starts empty";
  // Actor numbers restart with the new room.
  EXPECT_EQ(core_.actor_of(1), 1);
}

TEST_F(RelayCoreTest, OversizedAndMalformedPacketsAreCountedAndARepeatOffenderIsKicked) {
  hello(1);
  // One byte over the limit, the smallest size that must be refused. It is also the first of the
  // four strikes counted in this test.
  const std::vector<uint8_t> big(make_limits().max_message_bytes + 1, 0);
  core_.on_packet(1, big, now_);
  EXPECT_EQ(stats_.dropped_oversized.get(), 1u);
  const std::vector<uint8_t> junk = {0xFF, 0x02, 0x00, 0x01, 0x02};
  core_.on_packet(1, junk, now_);
  EXPECT_EQ(stats_.dropped_malformed.get(), 1u);
  // A bad frame does not spoil the good ones in the same packet.
  std::vector<uint8_t> mixed = junk;
  // encode appends to the vector, so the valid message follows the junk in the same packet. That
  // packet is the third strike, and the connection still stays open.
  ASSERT_TRUE(encode(CreateRoom{"x", 8, true, true}, mixed));
  core_.on_packet(1, mixed, now_);
  EXPECT_NE(core_.room_of(1), nullptr);
  EXPECT_FALSE(out_.closed.count(1));
  core_.on_packet(1, junk, now_);  // the fourth strike passes the limit of 3
  ASSERT_TRUE(out_.closed.count(1));
  EXPECT_EQ(out_.closed[1], DisconnectCause::DisconnectByServerLogic);
  EXPECT_EQ(out_.all<Kick>(1).at(0).reason, "too many bad packets");
  // The kick removes the peer itself as well, without waiting for an on_disconnect call.
  EXPECT_EQ(core_.peer_count(), 0u);
  EXPECT_EQ(core_.room_count(), 0u) << "the kicked player left its room";
}

TEST_F(RelayCoreTest, MessagesBeyondTheRateAreDropped) {
  hello(1);
  send(1, CreateRoom{"r", 8, true, true});
  send(1, Instantiate{spawn(1001)});
  const uint32_t burst = make_limits().message_burst;
  std::vector<uint8_t> packet;
  static const uint8_t payload[] = {1};
  // Because encode appends, this builds a single packet of 200 messages.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(encode(StateUpdate{1001, ByteView(payload)}, packet));
  const uint64_t before = stats_.messages_in.get();
  // Sends at least 1000 messages more than the burst, all at the same time, so no allowance can
  // refill in between.
  for (uint32_t sent = 0; sent < burst + 1000; sent += 200) core_.on_packet(1, packet, now_);
  EXPECT_GT(stats_.dropped_rate.get(), 0u);
  // Dropped messages are not counted in messages_in. The bound is not an equality because the
  // setup messages above have used part of the allowance.
  EXPECT_LE(stats_.messages_in.get() - before, burst);
  // The allowance refills with time.
  now_ += 1000;
  const uint64_t dropped = stats_.dropped_rate.get();
  core_.on_packet(1, packet, now_);
  // One second brings back room for at least 200 messages, so the whole packet passes and the drop
  // counter stands still.
  EXPECT_EQ(stats_.dropped_rate.get(), dropped);
}

TEST_F(RelayCoreTest, ConnectionsThatDoNotIntroduceThemselvesAreClosed) {
  // Connects directly instead of through hello(), which would introduce the peer at once.
  core_.on_connect(1, now_);
  send(1, JoinRandom{});  // nothing but a hello is accepted first
  EXPECT_EQ(out_.count<JoinRandomFailed>(1), 0u);
  // Checks both sides of the limit: one millisecond early the connection stays, at exactly the
  // timeout it is closed.
  core_.tick(now_ + make_limits().hello_timeout_ms - 1);
  EXPECT_FALSE(out_.closed.count(1));
  core_.tick(now_ + make_limits().hello_timeout_ms);
  EXPECT_TRUE(out_.closed.count(1));
}

TEST_F(RelayCoreTest, AnotherProtocolVersionIsTurnedAwayWithItsCause) {
  core_.on_connect(1, now_);
  send(1, Hello{uint16_t(kProtocolVersion + 1), "v1", "p"});
  ASSERT_TRUE(out_.closed.count(1));
  EXPECT_EQ(out_.closed[1], DisconnectCause::InvalidVersion);
  // The cause is given twice: in the Kick message for the client to read, and in the close of the
  // connection.
  EXPECT_EQ(out_.all<Kick>(1).at(0).cause, uint8_t(DisconnectCause::InvalidVersion));
}

}  // namespace
}  // namespace rf::relay
