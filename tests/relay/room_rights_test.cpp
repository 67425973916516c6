// Who may do what in a room, against the real relay on 127.0.0.1: a hand-made client that skips every
// check a Session makes tries to take other players' objects, to forge remote calls and to make the
// others drop objects the room still holds.
#include <memory>

#include "loopback_support.h"
#include "remote_calls.h"
#include "view_ids.h"

namespace rf::testing {
namespace {

using namespace rf::room;

// The frames of every packet a raw client was given.
std::vector<ToClientMessage> frames_of(const RawEnetClient& raw) {
  std::vector<ToClientMessage> out;
  for (const auto& packet : raw.received) {
    FrameReader frames(packet);
    Frame f;
    while (!frames.done() && frames.next(f) == DecodeError::None) {
      ToClientMessage m;
      if (decode(f, m) == DecodeError::None) out.push_back(std::move(m));
    }
  }
  return out;
}

template <class T>
size_t count_of(const RawEnetClient& raw) {
  size_t n = 0;
  for (const ToClientMessage& m : frames_of(raw)) n += std::holds_alternative<T>(m) ? 1 : 0;
  return n;
}

// Keeps the sessions and the raw client serviced for a while, so that anything that wrongly got
// through has time to arrive.
void settle(const std::vector<Client*>& clients, RawEnetClient& raw, std::chrono::milliseconds how_long = 300ms) {
  const auto until = std::chrono::steady_clock::now() + how_long;
  while (std::chrono::steady_clock::now() < until) {
    for (Client* c : clients) c->pump();
    raw.wait_disconnect(2ms);
  }
}

// Several messages in one packet, as a flooding client would send them.
template <class M>
std::vector<uint8_t> bundle(const M& message, int copies) {
  std::vector<uint8_t> packet;
  for (int i = 0; i < copies; ++i) EXPECT_TRUE(encode(message, packet));
  return packet;
}

// Two honest players in room "r" (the owner, actor 1 and master; the witness, actor 2), and a rogue
// (actor 3) that speaks raw protocol.
class RoomWithRogue : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Client* c : {&owner, &witness}) ASSERT_TRUE(c->session.connect(relay.endpoint(), "v1"));
    ASSERT_TRUE(pump_until(both(), [&] { return owner.session.in_lobby() && witness.session.in_lobby(); }));
    ASSERT_TRUE(owner.session.create_room("r"));
    ASSERT_TRUE(pump_until(both(), [&] { return owner.session.in_room(); }));
    ASSERT_TRUE(witness.session.join_room("r"));
    ASSERT_TRUE(pump_until(both(), [&] { return owner.session.players().size() == 2; }));
    ASSERT_TRUE(rogue.connect(relay.endpoint()));
    rogue.send_message(Hello{kProtocolVersion, "v1", "rogue"});
    rogue.send_message(JoinRoom{"r"});
    ASSERT_TRUE(pump_until(both(), [&] {
      rogue.wait_disconnect(1ms);
      return owner.session.players().size() == 3 && witness.session.players().size() == 3;
    }));
  }
  std::vector<Client*> both() { return {&owner, &witness}; }

  RelayThread relay;
  Client owner{"owner"}, witness{"witness"};
  RawEnetClient rogue;
  static constexpr ActorId kRogue = 3;
};

struct TakeOver {
  const char* name;
  std::vector<uint8_t> packet;
};

TEST_F(RoomWithRogue, NobodyTakesAnObjectWithoutItsOwnersApproval) {
  const ViewId avatar = owner.session.instantiate({"Player", {}, {}, 0, {}, false, false});
  const ViewId unit = owner.session.instantiate({"Hero/Gun", {}, {}, 0, {int32_t(avatar)}, false, true});
  const ViewId bot = owner.session.instantiate({"AI001", {}, {}, 0, {}, true, true});
  ASSERT_TRUE(pump_until(both(), [&] { return witness.session.object(bot) != nullptr; }));
  owner.events.clear();
  const auto bytes = [](auto... messages) {
    std::vector<uint8_t> packet;
    const bool encoded = (encode(messages, packet) && ...);
    EXPECT_TRUE(encoded);
    return packet;
  };
  // The request as the old protocol put it: "hand this object to that player".
  std::vector<uint8_t> old_style = bytes(RequestOwnership{unit});
  old_style[1] = 8;
  for (uint8_t b : {uint8_t(2), uint8_t(0), uint8_t(0), uint8_t(0)}) old_style.push_back(b);
  const std::vector<TakeOver> attacks = {
      {"ask for the avatar, whose template forbids it", bytes(RequestOwnership{avatar})},
      {"ask for the avatar's unit and approve it oneself", bytes(RequestOwnership{unit}, AnswerOwnership{unit, kRogue, true})},
      {"approve oneself without asking", bytes(AnswerOwnership{bot, kRogue, true})},
      {"approve the witness for the owner's unit", bytes(AnswerOwnership{unit, 2, true})},
      {"hand the unit to another player, old style", old_style},
      {"flood the owner with requests", bundle(RequestOwnership{unit}, 100)},
  };
  for (const TakeOver& attack : attacks) {
    rogue.send(attack.packet);
    settle(both(), rogue);
    // The owner's game refuses every request for an avatar's unit.
    for (const auto& asked : owner.all<event::OwnershipRequested>()) {
      EXPECT_EQ(asked.requester, kRogue) << attack.name;
      EXPECT_TRUE(owner.session.answer_ownership(asked.view, asked.requester, false));
    }
    settle(both(), rogue, 100ms);
    for (Client* c : both()) {
      EXPECT_EQ(c->session.owner(unit), 1) << attack.name;
      EXPECT_EQ(c->session.owner(avatar), 1) << attack.name;
      EXPECT_EQ(c->session.owner(bot), 0) << attack.name;
      EXPECT_EQ(c->count<event::OwnerChanged>(), 0u) << attack.name;
    }
  }
  // Once for the unit, and once more after the owner's refusal; the repeats while waiting ask nobody.
  EXPECT_EQ(owner.count<event::OwnershipRequested>(), 2u);
  EXPECT_EQ(witness.count<event::OwnershipRequested>(), 0u) << "only the owner is asked";

  // What the rules allow still works: the witness asks for the bot and the master agrees.
  ASSERT_TRUE(witness.session.request_ownership(bot));
  ASSERT_TRUE(pump_until(both(), [&] {
    for (const auto& asked : owner.all<event::OwnershipRequested>())
      if (asked.view == bot) EXPECT_TRUE(owner.session.answer_ownership(bot, asked.requester, true));
    return owner.session.owner(bot) == 2 && witness.session.is_mine(bot);
  }));
}

struct ForgedCall {
  const char* name;
  RemoteCall call;
  int copies;
  size_t most_delivered;  // at the victim
};

TEST_F(RoomWithRogue, RemoteCallsKeepToTheirDeclaredRules) {
  const ViewId avatar = owner.session.instantiate({"Player", {}, {}, 0, {}, false, false});
  const ViewId bot = owner.session.instantiate({"AI001", {}, {}, 0, {}, true, true});
  ASSERT_TRUE(pump_until(both(), [&] { return witness.session.object(bot) != nullptr; }));
  // The rates of the table the relay loaded: the game's own.
  const CallRule& add_score = *test::game_call_table()->find("AddScore");
  const CallRule& box = *test::game_call_table()->find("C_box");
  // Whatever arrives within a second of the flood: the burst and one second of the sustained rate.
  const auto allowance = [](const CallRule& r) { return size_t(r.burst + r.per_second); };
  const std::vector<ForgedCall> attacks = {
      {"an undeclared name", {avatar, "Teleport", CallTarget::All, 0, {}}, 20, 0},
      {"C_box without its position", {42, "C_box", CallTarget::All, 0, {}}, 20, 0},
      {"C_box with text", {42, "C_box", CallTarget::All, 0, {std::string("x")}}, 20, 0},
      {"AddScore with an argument", {avatar, "AddScore", CallTarget::Actor, 1, {int32_t(1000)}}, 20, 0},
      {"a bot's death from a peer that does not run the bot", {bot, "BotKilled", CallTarget::Actor, 1, {}}, 20, 0},
      {"a flood of boxes", {42, "C_box", CallTarget::All, 0, {Vec3{1, 1, 0}}}, 500, allowance(box)},
      {"a flood of kills", {avatar, "AddScore", CallTarget::Actor, 1, {}}, 1000, allowance(add_score)},
  };
  for (const ForgedCall& attack : attacks) {
    owner.events.clear();
    // In packets below the relay's size limit.
    const std::vector<uint8_t> packet = bundle(attack.call, std::min(attack.copies, 100));
    for (int sent = 0; sent < attack.copies; sent += 100) rogue.send(packet);
    settle(both(), rogue, 500ms);
    EXPECT_LE(owner.count<event::RemoteCallReceived>(), attack.most_delivered) << attack.name;
    if (attack.most_delivered > 0) {
      EXPECT_GE(owner.count<event::RemoteCallReceived>(), 1u) << attack.name << ": what the rule allows still arrives";
    }
  }
  EXPECT_EQ(relay.stats().dropped_call_unknown.get(), 20u);
  EXPECT_EQ(relay.stats().dropped_call_args.get(), 60u);
  EXPECT_EQ(relay.stats().dropped_call_sender.get(), 20u);
  // The floods are over the calls' own rates, and partly over the client's message rate as well.
  EXPECT_GT(relay.stats().dropped_call_rate.get(), 0u);
  EXPECT_GE(relay.stats().dropped_call_rate.get() + relay.stats().dropped_rate.get(),
            1500u - allowance(box) - allowance(add_score));

  // An honest player's calls still go through.
  owner.events.clear();
  EXPECT_TRUE(witness.session.call(avatar, "AddScore", CallTarget::OwnerOfView, {}).sent);
  ASSERT_TRUE(pump_until(both(), [&] { return owner.count<event::RemoteCallReceived>() == 1; }));
}

TEST(RoomRights, NotEvenTheMasterDestroysAnotherPlayersObjects) {
  RelayThread relay;
  // The rogue makes the room, so it is the master client (actor 1).
  RawEnetClient rogue;
  ASSERT_TRUE(rogue.connect(relay.endpoint()));
  rogue.send_message(Hello{kProtocolVersion, "v1", "rogue"});
  rogue.send_message(CreateRoom{"m", 8, true, true});
  Client victim("victim"), witness("witness");
  const std::vector<Client*> both = {&victim, &witness};
  for (Client* c : both) ASSERT_TRUE(c->session.connect(relay.endpoint(), "v1"));
  ASSERT_TRUE(pump_until(both, [&] { return victim.session.in_lobby() && witness.session.in_lobby(); }));
  ASSERT_TRUE(victim.session.join_room("m"));
  ASSERT_TRUE(pump_until(both, [&] { return victim.session.in_room(); }));
  ASSERT_TRUE(witness.session.join_room("m"));
  ASSERT_TRUE(pump_until(both, [&] { return victim.session.players().size() == 3; }));
  ASSERT_EQ(victim.session.local_actor(), 2);
  ASSERT_EQ(victim.session.master_actor(), 1);
  const ViewId avatar = victim.session.instantiate({"Player", {}, {}, 0, {}, false, false});
  ASSERT_TRUE(pump_until(both, [&] { return witness.session.object(avatar) != nullptr; }));

  // 536870914 × 1000 wraps round 32 bits to 2000: the victim's range, computed narrow.
  const std::vector<ActorId> actors = {2, 536870914, view_ids::kMaxActor + 1, INT32_MAX};
  for (ActorId actor : actors) rogue.send_message(DestroyPlayerObjects{actor});
  settle(both, rogue);
  for (Client* c : both) {
    EXPECT_NE(c->session.object(avatar), nullptr);
    EXPECT_EQ(c->count<event::Destroyed>(), 0u);
  }
  EXPECT_EQ(count_of<OperationFailed>(rogue), actors.size());
  // The room still holds it: a late joiner is given it.
  Client late("late");
  ASSERT_TRUE(late.session.connect(relay.endpoint(), "v1"));
  ASSERT_TRUE(pump_until({&late}, [&] { return late.session.in_lobby(); }));
  ASSERT_TRUE(late.session.join_room("m"));
  ASSERT_TRUE(pump_until({&late}, [&] { return late.session.object(avatar) != nullptr; }));

  // Its owner still may, and everybody agrees.
  EXPECT_FALSE(witness.session.destroy_player_objects(2)) << "not the witness's to clear";
  ASSERT_TRUE(victim.session.destroy_player_objects(2));
  ASSERT_TRUE(pump_until({&victim, &witness, &late},
                         [&] { return !witness.session.object(avatar) && !late.session.object(avatar); }));
}

TEST(ViewIdRanges, EveryActorNumberHasARangeThatFitsOrNone) {
  struct Case {
    ActorId actor;
    int64_t first, last;
  };
  const std::vector<Case> cases = {
      {1, 1001, 1999},
      {view_ids::kMaxActor, int64_t{view_ids::kMaxActor} * 1000 + 1, int64_t{view_ids::kMaxActor} * 1000 + 999},
      {2'147'484, 1, 0},  // the first number whose range passes INT32_MAX
      {536'870'914, 1, 0},
      {INT32_MAX, 1, 0},
      {0, 1, 0},
      {-5, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view_ids::first_of(c.actor), c.first) << c.actor;
    EXPECT_EQ(view_ids::last_of(c.actor), c.last) << c.actor;
  }
}

}  // namespace
}  // namespace rf::testing
