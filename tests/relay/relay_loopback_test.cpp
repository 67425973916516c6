// The real relay (ENet on 127.0.0.1) with several real Session clients.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "enet_transport.h"
#include "loopback_support.h"
#include "tests/support/free_port.h"

namespace rf::testing {
namespace {

using namespace rf::room;

// The returned pointers are borrowed, so `clients` must outlive them. They stay valid if that
// vector grows, because each Client sits in its own heap allocation.
std::vector<Client*> ptrs(std::vector<std::unique_ptr<Client>>& clients) {
  std::vector<Client*> out;
  for (auto& c : clients) out.push_back(c.get());
  return out;
}

// Nicknames count from 1, not 0: with the default prefix, index 3 becomes "p4", which is the name
// the eight-player test expects at players()[3].
std::vector<std::unique_ptr<Client>> make_clients(int n, const std::string& prefix = "p") {
  std::vector<std::unique_ptr<Client>> out;
  for (int i = 0; i < n; ++i) out.push_back(std::make_unique<Client>(prefix + std::to_string(i + 1)));
  return out;
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper only, and the
// calling test carries on from the next statement.
void connect_all(const Endpoint& relay, const std::vector<Client*>& clients, const std::string& version = "v1") {
  // Every connect is started before anything is pumped, so the handshakes run side by side and one
  // wait covers them all.
  for (Client* c : clients) ASSERT_TRUE(c->session.connect(relay, version));
  ASSERT_TRUE(pump_until(clients, [&] {
    return std::all_of(clients.begin(), clients.end(), [](Client* c) { return c->session.in_lobby(); });
  }));
}

// What the game's room controller does: a random room, else a new one for 8.
void join_or_create(Client& c, const std::vector<Client*>& everyone) {
  // The count from before the call is kept so that a failure logged by an earlier attempt is not
  // taken for the answer to this one.
  const size_t failures = c.count<event::JoinRandomFailed>();
  ASSERT_TRUE(c.session.join_random());
  // The wait ends on either answer, a room or one more failure than before. All clients are pumped
  // meanwhile, so those already in a room keep up with their own traffic.
  ASSERT_TRUE(pump_until(everyone, [&] { return c.session.in_room() || c.count<event::JoinRandomFailed>() > failures; }));
  if (c.session.in_room()) return;
  RoomSettings settings;
  settings.max_players = 8;
  ASSERT_TRUE(c.session.create_room(settings));
  ASSERT_TRUE(pump_until(everyone, [&] { return c.session.in_room(); }));
}

// Answers every ownership request `owner` has been given, as its game's rule says.
void answer_requests(Client& owner, bool grant = true) {
  for (const auto& asked : owner.all<event::OwnershipRequested>())
    EXPECT_TRUE(owner.session.answer_ownership(asked.view, asked.requester, grant));
  std::erase_if(owner.events, [](const Event& e) { return std::holds_alternative<event::OwnershipRequested>(e); });
}

// Everybody in `clients` sees `n` players.
bool all_see(const std::vector<Client*>& clients, size_t n) {
  return std::all_of(clients.begin(), clients.end(), [&](Client* c) { return c->session.players().size() == n; });
}

// The first client finds no room and creates one, clients two to eight land in it, and the ninth
// fails its random join because all 8 places are taken, so it creates a second room and is its
// master.
TEST(RelayLoopback, RandomJoinFillsEightPlacesAndTheNinthMakesANewRoom) {
  RelayThread relay;
  auto owned = make_clients(9);
  auto clients = ptrs(owned);
  connect_all(relay.endpoint(), clients);
  // One client at a time: each must be in a room before the next one asks. If they asked together,
  // several could be told that there is no room and each create its own, and the order of players
  // would no longer match the nicknames.
  for (int i = 0; i < 8; ++i) join_or_create(*clients[i], clients);
  const std::vector<Client*> first(clients.begin(), clients.begin() + 8);
  // A joiner is in the room before the earlier members have necessarily heard of it, so the checks
  // on the player lists wait until all eight count 8.
  ASSERT_TRUE(pump_until(clients, [&] { return all_see(first, 8); }));
  EXPECT_EQ(clients[0]->count<event::JoinRandomFailed>(), 1u) << "the first one found no room";
  for (Client* c : first) {
    EXPECT_EQ(c->session.room_name(), clients[0]->session.room_name());
    EXPECT_EQ(c->session.master_actor(), 1);
    EXPECT_EQ(c->session.players()[3].nickname, "p4");
  }
  join_or_create(*clients[8], clients);
  EXPECT_EQ(clients[8]->count<event::JoinRandomFailed>(), 1u);
  EXPECT_NE(clients[8]->session.room_name(), clients[0]->session.room_name());
  EXPECT_TRUE(clients[8]->session.is_master());
  EXPECT_EQ(relay.stats().rooms.get(), 2u);
}

TEST(RelayLoopback, StatesAdvanceThroughTheNamedSequence) {
  RelayThread relay;
  Client c("solo");
  // The list starts with the state before any call, and `note` appends only when the name differs
  // from the last one. A state that lasts many pumps is therefore recorded once, while one that is
  // entered again later appears again.
  std::vector<std::string> seen{std::string(c.session.state_name())};
  auto note = [&] {
    if (seen.back() != c.session.state_name()) seen.emplace_back(c.session.state_name());
  };
  auto pump = [&](const std::function<bool()>& done) {
    // The state is noted on each evaluation of the condition, before `done` can end the wait, so
    // the final state is recorded too. A state entered and left between two evaluations would be
    // missing from the list.
    return pump_until({&c}, [&] {
      note();
      return done();
    });
  };
  ASSERT_TRUE(c.session.connect(relay.endpoint(), "v1"));
  // Noting straight after the call catches a state that the call itself sets, before pumping can
  // move past it. The same holds after create_room, leave_room and disconnect.
  note();
  ASSERT_TRUE(pump([&] { return c.session.in_lobby(); }));
  ASSERT_TRUE(c.session.create_room("solo-room"));
  note();
  ASSERT_TRUE(pump([&] { return c.session.in_room(); }));
  ASSERT_TRUE(c.session.leave_room());
  note();
  ASSERT_TRUE(pump([&] { return c.session.in_lobby(); }));
  c.session.disconnect();
  note();
  ASSERT_TRUE(pump([&] { return c.count<event::Disconnected>() == 1; }));
  // Leaving the room goes back through ConnectedToMaster to JoinedLobby without authenticating
  // again, which is why those two names occur twice and "Authenticating" once.
  EXPECT_EQ(seen, (std::vector<std::string>{"Uninitialized", "ConnectingToMasterserver", "Authenticating",
                                            "ConnectedToMaster", "JoinedLobby", "Joining", "Joined", "Leaving",
                                            "ConnectedToMaster", "JoinedLobby", "Disconnecting", "Disconnected"}));
  EXPECT_EQ(c.all<event::Disconnected>()[0].cause, DisconnectCause::DisconnectByClientLogic);
  EXPECT_EQ(c.count<event::LeftRoom>(), 1u);
}

// Tests in this fixture use fixed actor numbers: `a` created the room, so it is actor 1 and
// master, `b` is 2 and `c` is 3. Owner 0 stands for the room itself.
class RoomOfThree : public ::testing::Test {
 protected:
  void SetUp() override {
    owned_ = make_clients(3);
    all_ = ptrs(owned_);
    connect_all(relay_.endpoint(), all_);
    ASSERT_TRUE(a().session.create_room("three"));
    // The room has to exist before the others ask for it by name, since joining an unknown name
    // fails.
    ASSERT_TRUE(pump_until(all_, [&] { return a().session.in_room(); }));
    ASSERT_TRUE(b().session.join_room("three"));
    ASSERT_TRUE(c().session.join_room("three"));
    ASSERT_TRUE(pump_until(all_, [&] { return all_see(all_, 3); }));
    // The events of the setup are dropped so that the counts in each test start from zero.
    for (Client* x : all_) x->events.clear();
  }
  Client& a() { return *all_[0]; }
  Client& b() { return *all_[1]; }
  Client& c() { return *all_[2]; }
  // Pumps whatever `all_` holds at the time, so a test that brings a further client adds it there
  // to have it serviced.
  bool pump(const std::function<bool()>& done) { return pump_until(all_, done); }

  // Members are destroyed in reverse order, so the clients in `owned_` go first while the relay is
  // still running. `all_` only borrows from `owned_`.
  RelayThread relay_;
  std::vector<std::unique_ptr<Client>> owned_;
  std::vector<Client*> all_;
};

TEST_F(RoomOfThree, MasterIsHandedOverOnRequestAndOnLeave) {
  // The refusal is the return value itself: nothing is pumped, so the session decides from what it
  // already knows about the master.
  EXPECT_FALSE(b().session.set_master(3)) << "only the master may hand the role over";
  ASSERT_EQ(a().session.next_after_local()->actor, 2);
  ASSERT_TRUE(a().session.set_master(a().session.next_after_local()->actor));
  ASSERT_TRUE(pump([&] { return std::all_of(all_.begin(), all_.end(), [](Client* x) { return x->session.master_actor() == 2; }); }));
  EXPECT_TRUE(b().session.is_master());
  EXPECT_EQ(c().session.next_after_local()->actor, 1) << "after the highest number it wraps to the lowest";
  ASSERT_TRUE(b().session.leave_room());
  // Nobody names a successor this time. When actor 2 leaves, actors 1 and 3 remain and the role
  // falls to 1.
  ASSERT_TRUE(pump([&] { return a().session.master_actor() == 1 && c().session.master_actor() == 1; }));
  EXPECT_TRUE(a().session.is_master());
  // The last entry is taken because the log may also hold the earlier handover to actor 2.
  EXPECT_EQ(a().all<event::MasterChanged>().back().master, 1);
}

TEST_F(RoomOfThree, ALateJoinerSeesEveryObjectWithItsCurrentOwner) {
  // The last two flags of a spawn matter throughout these tests. The first makes the object the
  // room's, with owner 0, instead of its creator's. The second permits ownership requests. So
  // "Player" with false, false stays with its creator, while "AI001" with true, true can change
  // hands.
  const ViewId avatar = a().session.instantiate({"Player", {1, 2, 0}, {}, 0, {}, false, false});
  const ViewId bot = a().session.instantiate({"AI001", {5, 5, 0}, {}, 0, {std::string("敌人7")}, true, true});
  // The hero carries the bot's view id in its spawn data. The late joiner must receive the same
  // number, or the reference would point at nothing there.
  const ViewId hero = b().session.instantiate({"Hero/Gun", {}, {}, 0, {int32_t(bot)}, false, true});
  // `c` seeing both objects proves that the relay has processed them, so the ownership request
  // that follows names an object it knows.
  ASSERT_TRUE(pump([&] { return c().session.object(bot) && c().session.object(hero); }));
  ASSERT_TRUE(b().session.request_ownership(bot));
  // The request reaches `a` at some unknown pump, so the answer is given inside the condition.
  // Passes without a pending request do nothing.
  ASSERT_TRUE(pump([&] {
    answer_requests(a());
    return a().session.owner(bot) == 2 && a().session.object(hero);
  }));
  Client late("late");
  // `late` is a local of this test while `all_` belongs to the fixture, so the pointer is taken
  // out again at the end, before the client goes out of scope.
  all_.push_back(&late);
  ASSERT_TRUE(late.session.connect(relay_.endpoint(), "v1"));
  ASSERT_TRUE(pump([&] { return late.session.in_lobby(); }));
  ASSERT_TRUE(late.session.join_room("three"));
  ASSERT_TRUE(pump([&] { return late.count<event::Instantiated>() == 3; }));
  // The three spawns arrive in the order of their creation, and each carries the owner of now: the
  // bot was created for the room with owner 0 but is reported with owner 2, because `b` took it
  // before this client joined.
  const auto objects = late.all<event::Instantiated>();
  EXPECT_EQ(objects[0].spawn.view, avatar);
  EXPECT_EQ(objects[1].spawn.view, bot);
  EXPECT_EQ(objects[1].owner, 2);
  EXPECT_EQ(objects[1].spawn.data, std::vector<Value>{std::string("敌人7")});
  EXPECT_EQ(objects[2].spawn.view, hero);
  EXPECT_EQ(objects[2].spawn.data, std::vector<Value>{int32_t(bot)});
  EXPECT_EQ(late.session.owner(hero), 2);
  EXPECT_EQ(late.session.players().size(), 4u);
  all_.pop_back();
}

TEST_F(RoomOfThree, OwnershipMovesOnRequestOnlyWhereTheTemplateAllowsItAndTheOwnerAgrees) {
  const ViewId bot = a().session.instantiate({"AI001", {}, {}, 0, {}, true, true});
  const ViewId avatar = a().session.instantiate({"Player", {}, {}, 0, {}, false, false});
  ASSERT_TRUE(pump([&] { return c().session.object(bot) && c().session.object(avatar); }));
  // is_mine is not the same as being the owner: the bot's owner is 0, yet the call is true on `a`
  // because the master acts for what the room owns.
  EXPECT_TRUE(a().session.is_mine(bot));
  EXPECT_FALSE(c().session.request_ownership(avatar)) << "the avatar's template forbids it";
  ASSERT_TRUE(c().session.request_ownership(bot));
  // The master acts for the room's bot, so it is the one asked.
  ASSERT_TRUE(pump([&] { return a().count<event::OwnershipRequested>() == 1; }));
  EXPECT_EQ(a().all<event::OwnershipRequested>()[0].requester, 3);
  EXPECT_EQ(b().count<event::OwnershipRequested>(), 0u);
  answer_requests(a());
  ASSERT_TRUE(pump([&] { return a().session.owner(bot) == 3 && b().session.owner(bot) == 3 && c().session.is_mine(bot); }));
  EXPECT_FALSE(a().session.is_mine(bot)) << "the master no longer acts for it";
  // One transfer gives one event, from 0 (the room) to 3. This count of one is the baseline for
  // the refusal checked further down.
  const auto changes = b().all<event::OwnerChanged>();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].previous, 0);
  EXPECT_EQ(changes[0].owner, 3);

  // Now player 3 decides; its refusal leaves the bot where it is.
  ASSERT_TRUE(b().session.request_ownership(bot));
  ASSERT_TRUE(pump([&] { return c().count<event::OwnershipRequested>() == 1; }));
  answer_requests(c(), false);
  // The condition is never true, so this pumps for the full 200 ms and its result is ignored. It
  // gives an ownership change that should not happen time to show up before the checks that
  // nothing moved.
  pump_until(all_, [] { return false; }, 200ms);
  EXPECT_EQ(a().session.owner(bot), 3);
  EXPECT_EQ(b().count<event::OwnerChanged>(), 1u);
}

TEST_F(RoomOfThree, RemoteCallsReachAllOthersOneAndTheOwnerWithTheNoAddresseeFallback) {
  const ViewId bot = a().session.instantiate({"AI001", {}, {}, 0, {}, true, true});
  const ViewId b_avatar = b().session.instantiate({"Player", {}, {}, 0, {}, false, false});
  ASSERT_TRUE(pump([&] { return c().session.object(bot) && c().session.object(b_avatar); }));
  for (Client* x : all_) x->events.clear();

  const CallOutcome to_all = c().session.call(42, "C_box", CallTarget::All, {Vec3{3, -4, 0}});
  EXPECT_TRUE(to_all.sent);
  ASSERT_TRUE(to_all.run_locally) << "the sender's own copy runs at once";
  EXPECT_EQ(to_all.run_locally->sender, 3);
  EXPECT_TRUE(c().session.call(42, "C_box", CallTarget::Others, {Vec3{1, 1, 0}}).sent);
  EXPECT_TRUE(a().session.call(42, "C_box", CallTarget::Actor, {Vec3{7, 7, 0}}, 2).sent);
  EXPECT_TRUE(c().session.call(b_avatar, "AddScore", CallTarget::OwnerOfView, {}).sent);
  // A bot the room still owns has no owning player: the others get the call, not the sender.
  EXPECT_TRUE(b().session.call(bot, "AddScore", CallTarget::OwnerOfView, {}).sent);
  EXPECT_TRUE(c().session.call(42, "AddScore", CallTarget::Actor, {}, 3).run_locally);

  // Calls from one sender keep their order; calls from different senders may interleave.
  auto methods = [](Client& x) {
    std::vector<std::string> m;
    for (const auto& call : x.all<event::RemoteCallReceived>()) {
      const Vec3* at = call.args.empty() ? nullptr : std::get_if<Vec3>(&call.args[0]);
      m.push_back(call.method + (at ? "(" + std::to_string(int(at->x)) + ")" : "") + "@" + std::to_string(call.sender));
    }
    std::sort(m.begin(), m.end());
    return m;
  };
  ASSERT_TRUE(pump([&] { return methods(a()).size() == 3 && methods(b()).size() == 4 && methods(c()).size() == 1; }));
  EXPECT_EQ(methods(a()), (std::vector<std::string>{"AddScore@2", "C_box(1)@3", "C_box(3)@3"}));
  EXPECT_EQ(methods(b()), (std::vector<std::string>{"AddScore@3", "C_box(1)@3", "C_box(3)@3", "C_box(7)@1"}));
  EXPECT_EQ(methods(c()), (std::vector<std::string>{"AddScore@2"}));
  EXPECT_EQ(b().all<event::RemoteCallReceived>()[0].method, "C_box");
}

TEST_F(RoomOfThree, StateAndTransformStreamsFlowFromTheOwnerOnly) {
  const ViewId bot = a().session.instantiate({"AI001", {}, {}, 0, {}, true, true});
  ASSERT_TRUE(pump([&] { return b().session.object(bot) && c().session.object(bot); }));
  EXPECT_FALSE(b().session.send_state(bot, std::vector<uint8_t>{9})) << "not b's to stream";
  EXPECT_FALSE(b().session.send_transform(bot, {}));
  const std::vector<uint8_t> state = {0, 0, 0x80, 0x3F, 20, 0, 0, 0};  // hp 1.0f, score 20
  const TransformSample pose{77, {10, 20, 0}, {0, 0, 0.38268f, 0.92388f}, 1};
  // Unreliable: keep sending until it has arrived (loopback rarely loses any).
  ASSERT_TRUE(pump([&] {
    EXPECT_TRUE(a().session.send_state(bot, state));
    EXPECT_TRUE(a().session.send_transform(bot, pose));
    return b().count<event::StateReceived>() > 0 && c().count<event::TransformReceived>() > 0;
  }));
  EXPECT_EQ(b().all<event::StateReceived>()[0].payload, state);
  // Transforms travel quantised: the position to 1/256 unit, the rotation to about 0.2°.
  const TransformSample got = c().all<event::TransformReceived>()[0].sample;
  EXPECT_EQ(got.time_ms, pose.time_ms);
  EXPECT_EQ(got.position, pose.position);
  EXPECT_NEAR(got.rotation.z, pose.rotation.z, 2e-3);
  EXPECT_NEAR(got.rotation.w, pose.rotation.w, 2e-3);
  EXPECT_EQ(got.animator_bits, pose.animator_bits);
  EXPECT_EQ(a().count<event::StateReceived>(), 0u) << "the owner is not echoed";
}

TEST_F(RoomOfThree, ALeaversObjectsGoItsHoldingsReturnAndTheEmptyRoomIsRemoved) {
  const ViewId bot = a().session.instantiate({"AI001", {}, {}, 0, {}, true, true});
  const ViewId hero = b().session.instantiate({"Hero/Gun", {}, {}, 0, {}, false, true});
  const ViewId avatar = b().session.instantiate({"Player", {}, {}, 0, {}, false, false});
  ASSERT_TRUE(pump([&] { return c().session.object(bot) && c().session.object(avatar) && c().session.object(hero); }));
  // After this, `b` holds three objects in two ways: hero and avatar by creating them, the bot by
  // request. Its leaving must destroy the first two but hand the bot back to the room.
  ASSERT_TRUE(b().session.request_ownership(bot));
  ASSERT_TRUE(pump([&] {
    answer_requests(a());
    return c().session.owner(bot) == 2;
  }));
  ASSERT_TRUE(b().session.leave_room());
  ASSERT_TRUE(pump([&] {
    return c().session.players().size() == 2 && c().session.owner(bot) == 0 && a().session.owner(bot) == 0;
  }));
  EXPECT_EQ(c().session.object(hero), nullptr);
  EXPECT_EQ(c().session.object(avatar), nullptr);
  std::vector<ViewId> gone;
  for (const auto& d : c().all<event::Destroyed>()) gone.push_back(d.view);
  std::sort(gone.begin(), gone.end());
  // The list is sorted because the order of destruction is not what is tested. Comparing it whole
  // also shows that the bot was not destroyed. The hero comes first since it was created first and
  // has the lower id.
  EXPECT_EQ(gone, (std::vector<ViewId>{hero, avatar}));
  EXPECT_EQ(c().all<event::PlayerLeft>().at(0).actor, 2);
  EXPECT_TRUE(a().session.is_mine(bot)) << "back with the room, so the master acts for it";

  ASSERT_TRUE(a().session.leave_room());
  ASSERT_TRUE(c().session.leave_room());
  // Waiting until the relay counts no rooms matters here: only then does creating "three" again
  // test a new room and not an encounter with the old one.
  ASSERT_TRUE(pump([&] { return relay_.stats().rooms.get() == 0 && c().session.in_lobby(); }));
  ASSERT_TRUE(c().session.create_room("three"));
  ASSERT_TRUE(pump([&] { return c().session.in_room(); }));
  // `c` was actor 3 in the old room. Getting number 1 shows that the numbering, like the objects,
  // was not carried over.
  EXPECT_EQ(c().session.local_actor(), 1) << "a fresh room of the same name";
  EXPECT_EQ(c().session.object(bot), nullptr);
}

TEST_F(RoomOfThree, HeldEventsWaitAndAreDeliveredLaterInOrderWithTheirEffects) {
  const ViewId avatar = a().session.instantiate({"Player", {}, {}, 0, {}, false, false});
  ASSERT_TRUE(pump([&] { return b().session.object(avatar); }));
  b().events.clear();
  b().hold = true;  // a level load on b
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(a().session.set_property("n", i));
  ASSERT_TRUE(c().session.leave_room());
  // Once a has seen c leave, the relay has handled everything; b holds its share untouched.
  ASSERT_TRUE(pump([&] { return a().session.players().size() == 2 && c().session.in_lobby(); }));
  EXPECT_EQ(b().session.players().size(), 3u) << "held: the leave has not taken effect on b yet";
  EXPECT_TRUE(b().events.empty());
  b().hold = false;
  ASSERT_TRUE(pump([&] { return b().count<event::PropertyChanged>() == 300 && b().count<event::PlayerLeft>() == 1; }));
  const auto writes = b().all<event::PropertyChanged>();
  for (int i = 0; i < 300; ++i) ASSERT_EQ(writes[i].value, i);
  EXPECT_EQ(b().session.players().size(), 2u);
}

TEST(RelayLoopback, DifferentGameVersionsNeverMeet) {
  RelayThread relay;
  Client old_client("old"), new_client("new");
  ASSERT_TRUE(old_client.session.connect(relay.endpoint(), "1.0"));
  ASSERT_TRUE(new_client.session.connect(relay.endpoint(), "1.1"));
  ASSERT_TRUE(pump_until({&old_client, &new_client},
                         [&] { return old_client.session.in_lobby() && new_client.session.in_lobby(); }));
  ASSERT_TRUE(old_client.session.create_room("shared-name"));
  ASSERT_TRUE(pump_until({&old_client}, [&] { return old_client.session.in_room(); }));
  // Nothing is pumped between this call and the next, so the random join is still unanswered and
  // the second join is refused locally. It is accepted later, once the failure has arrived.
  ASSERT_TRUE(new_client.session.join_random());
  EXPECT_FALSE(new_client.session.join_room("shared-name")) << "still joining";
  ASSERT_TRUE(pump_until({&old_client, &new_client}, [&] { return new_client.count<event::JoinRandomFailed>() == 1; }));
  ASSERT_TRUE(new_client.session.join_room("shared-name"));
  ASSERT_TRUE(pump_until({&old_client, &new_client}, [&] { return new_client.count<event::JoinRoomFailed>() == 1; }));
  // The room exists under that name, but for version "1.0". To a "1.1" client it is reported as if
  // there were none, and the client stays in the lobby.
  EXPECT_EQ(new_client.all<event::JoinRoomFailed>()[0].reason, "no such room");
  EXPECT_TRUE(new_client.session.in_lobby());
  EXPECT_EQ(old_client.session.players().size(), 1u);
}

// More peers than one ENet socket can number: the relay shares its port between sockets, and a room
// whose members the kernel spread over them works as one.
TEST(RelayLoopback, ARelayOfSeveralSocketsServesOneRoomAcrossThem) {
  relay::ServerSettings settings = loopback_settings();
  settings.max_peers = 5000;
  RelayThread relay(settings);
  EXPECT_EQ(relay.stats().sockets.get(), 2u);
  auto owned = make_clients(8);
  auto clients = ptrs(owned);
  connect_all(relay.endpoint(), clients);
  ASSERT_TRUE(clients[0]->session.create_room("wide"));
  ASSERT_TRUE(pump_until(clients, [&] { return clients[0]->session.in_room(); }));
  for (size_t i = 1; i < clients.size(); ++i) ASSERT_TRUE(clients[i]->session.join_room("wide"));
  ASSERT_TRUE(pump_until(clients, [&] { return all_see(clients, 8); }));
  const ViewId bot = clients[0]->session.instantiate({"AI001", {}, {}, 0, {}, true, true});
  const std::vector<uint8_t> state = {1, 2, 3};
  ASSERT_TRUE(pump_until(clients, [&] {
    EXPECT_TRUE(clients[0]->session.send_state(bot, state));
    return std::all_of(clients.begin() + 1, clients.end(), [](Client* c) { return c->count<event::StateReceived>() > 0; });
  }));
  clients[7]->session.disconnect();
  ASSERT_TRUE(pump_until(clients, [&] { return all_see({clients.begin(), clients.begin() + 7}, 7); }));
}

// One address's share of slots holds across the sockets too, not per socket.
TEST(RelayLoopback, EachAddressKeepsToItsShareOfSlotsAcrossSockets) {
  relay::ServerSettings settings = loopback_settings();
  settings.max_peers = 5000;
  settings.max_peers_per_address = 3;
  RelayThread relay(settings);
  std::vector<std::unique_ptr<RawEnetClient>> raw;
  // Three connections use up the whole share. If each of the two sockets counted for itself, the
  // address could hold up to six, and the fourth would get in.
  for (int i = 0; i < 3; ++i) {
    raw.push_back(std::make_unique<RawEnetClient>());
    ASSERT_TRUE(raw.back()->connect(relay.endpoint()));
  }
  RawEnetClient fourth;
  EXPECT_FALSE(fourth.connect(relay.endpoint(), 1500ms));
  // At least one, not exactly one: ENet repeats an unanswered connect request, so a single client
  // may be turned away several times.
  EXPECT_GE(relay.stats().connects_over_address.get(), 1u);
}

// What a hand-made client may try over either transport.
class RogueOverTransport : public ::testing::TestWithParam<Transport> {};

TEST_P(RogueOverTransport, APeerThatKeepsSendingJunkIsDisconnectedWithAReason) {
  RelayThread relay;
  auto peer = raw_peer(GetParam(), relay);
  ASSERT_TRUE(peer);
  RawPeer& raw = *peer;
  raw.send_message(Hello{kProtocolVersion, "v1", "junk"});
  raw.send(std::vector<uint8_t>(5000, 0x41));  // over the 4096-byte message limit
  for (int i = 0; i < 12; ++i) raw.send({0xEE, 0x01, 0x00, 0x00});
  const int64_t cause = raw.wait_disconnect(10s);
  EXPECT_EQ(cause, int64_t(DisconnectCause::DisconnectByServerLogic));
  bool kicked_with_reason = false;
  for (const auto& packet : raw.received) {
    FrameReader frames(packet);
    Frame f;
    while (!frames.done() && frames.next(f) == DecodeError::None) {
      ToClientMessage m;
      if (decode(f, m) == DecodeError::None && std::holds_alternative<Kick>(m))
        kicked_with_reason = std::get<Kick>(m).reason == "too many bad packets";
    }
  }
  EXPECT_TRUE(kicked_with_reason);
  EXPECT_EQ(relay.stats().dropped_oversized.get(), 1u);
  EXPECT_GE(relay.stats().dropped_malformed.get(), 10u);
  EXPECT_EQ(relay.stats().kicks.get(), 1u);

  // The relay serves on: a well-behaved client still gets in.
  Client fine("fine");
  ASSERT_TRUE(fine.session.connect(relay.endpoint(), "v1"));
  EXPECT_TRUE(pump_until({&fine}, [&] { return fine.session.in_lobby(); }));
}

TEST_P(RogueOverTransport, AClientCannotActForAnotherPlayer) {
  RelayThread relay;
  Client owner("owner");
  ASSERT_TRUE(owner.session.connect(relay.endpoint(), "v1"));
  ASSERT_TRUE(pump_until({&owner}, [&] { return owner.session.in_lobby(); }));
  ASSERT_TRUE(owner.session.create_room("r"));
  ASSERT_TRUE(pump_until({&owner}, [&] { return owner.session.in_room(); }));
  const ViewId avatar = owner.session.instantiate({"Player", {}, {}, 0, {}, false, false});
  const ViewId bot = owner.session.instantiate({"AI001", {}, {}, 0, {}, true, false});
  owner.session.flush();

  // A hand-made client that skips every local check a Session would make.
  auto peer = raw_peer(GetParam(), relay);
  ASSERT_TRUE(peer);
  RawPeer& rogue = *peer;
  rogue.send_message(Hello{kProtocolVersion, "v1", "rogue"});
  rogue.send_message(JoinRoom{"r"});
  ASSERT_TRUE(pump_until({&owner}, [&] { return owner.session.players().size() == 2; }));
  const uint64_t refused_before = relay.stats().dropped_refused.get();
  static const uint8_t payload[] = {0xFF};
  rogue.send_message(Destroy{avatar});
  rogue.send_message(Destroy{bot});
  rogue.send_message(DestroyAll{});
  rogue.send_message(DestroyPlayerObjects{1});
  rogue.send_message(SetProperty{1, {"score", 9999}});
  rogue.send_message(SetMaster{2});
  rogue.send_message(RequestOwnership{avatar});
  rogue.send_message(AnswerOwnership{bot, 2, true});
  rogue.send_message(StateUpdate{bot, ByteView(payload)});
  rogue.send_message(TransformUpdate{avatar, {1, {99, 99, 0}, {}, 0}});
  rogue.send_message(Instantiate{SpawnInfo{1002, "Player", {}, {}, 0, {}, false, false}});  // in actor 1's range
  ASSERT_TRUE(pump_until({&owner}, [&] { return relay.stats().dropped_refused.get() - refused_before >= 11; }));
  // Give anything that wrongly got through time to arrive.
  pump_until({&owner}, [] { return false; }, 300ms);
  EXPECT_TRUE(owner.session.object(avatar) && owner.session.object(bot));
  EXPECT_EQ(owner.session.property(1, "score"), std::nullopt);
  EXPECT_TRUE(owner.session.is_master());
  EXPECT_EQ(owner.session.owner(avatar), 1);
  EXPECT_EQ(owner.session.owner(bot), 0);
  EXPECT_EQ(owner.count<event::Destroyed>() + owner.count<event::StateReceived>() +
                owner.count<event::TransformReceived>() + owner.count<event::Instantiated>() +
                owner.count<event::OwnerChanged>() + owner.count<event::PropertyChanged>(),
            0u);
}

INSTANTIATE_TEST_SUITE_P(RelayLoopback, RogueOverTransport, ::testing::Values(Transport::Enet, Transport::WebSocket),
                         [](const auto& info) { return transport_name(info.param); });

TEST(RelayLoopback, AnOversizedDatagramDoesNotEndTheServiceLoop) {
  RelayThread relay;
  // A plain UDP socket is used because an ENet client would split or refuse a packet of this size
  // before it reached the relay.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(relay.endpoint().port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::vector<uint8_t> huge(9000, 0x5A);  // larger than any ENet datagram
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(::sendto(fd, huge.data(), huge.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 9000);
  ::close(fd);
  Client after("after");
  ASSERT_TRUE(after.session.connect(relay.endpoint(), "v1"));
  ASSERT_TRUE(pump_until({&after}, [&] { return after.session.in_lobby(); }));
  // One of the three datagrams is enough, as UDP does not promise delivery. The client that
  // connected afterwards shows that the loop went on.
  EXPECT_GE(relay.stats().service_errors.get(), 1u);
}

TEST(RelayLoopback, HalfOpenHandshakesAreClearedSoAFloodLocksNobodyOut) {
  relay::ServerSettings settings = loopback_settings();
  settings.max_peers_per_address = 3;
  settings.half_open_timeout_ms = 400;
  RelayThread relay(settings);
  std::vector<std::unique_ptr<RawEnetClient>> flood;
  for (int i = 0; i < 3; ++i) {
    flood.push_back(std::make_unique<RawEnetClient>());
    flood.back()->connect_and_vanish(relay.endpoint());
  }
  // No client is pumped here. The relay runs on its own, and the loop just watches its counter
  // until all three half-open peers are reset, 400 ms or more after they began.
  ASSERT_TRUE(pump_until({}, [&] { return relay.stats().half_open_reset.get() >= 3; }));
  // It comes from the same address as the three, whose handshakes filled the share of 3, so it can
  // get in only because their slots were given back.
  Client real("real");
  ASSERT_TRUE(real.session.connect(relay.endpoint(), "v1"));
  EXPECT_TRUE(pump_until({&real}, [&] { return real.session.in_lobby(); }));
}

// An ENet transport that can be frozen: it stops answering without saying goodbye, like a phone
// that lost its network.
class FreezableTransport final : public ClientTransport {
 public:
  // The flag is held by reference and belongs to the test, which must keep it alive longer than
  // the transport.
  FreezableTransport(const TransportSettings& s, std::atomic<bool>& frozen) : inner_(s), frozen_(frozen) {}
  bool connect(const Endpoint& relay, DisconnectCause& failure) override { return inner_.connect(relay, failure); }
  void send(ByteView packet, Delivery d) override {
    // While frozen, packets are dropped, not queued, so nothing is caught up later.
    if (!frozen_) inner_.send(packet, d);
  }
  void flush() override {
    if (!frozen_) inner_.flush();
  }
  void poll(std::vector<TransportEvent>& out) override {
    // Without polling, ENet neither receives nor acknowledges anything, and that silence is what
    // lets the relay's peer timeout expire.
    if (!frozen_) inner_.poll(out);
  }
  void disconnect() override {
    // Swallowed as well, so that a disconnect called while frozen tells the relay nothing.
    if (!frozen_) inner_.disconnect();
  }
  void set_peer_timeout_ms(uint32_t ms) override { inner_.set_peer_timeout_ms(ms); }

 private:
  EnetClientTransport inner_;
  std::atomic<bool>& frozen_;
};

TEST(RelayLoopback, AVanishedClientIsTimedOutWithinSecondsAndItsObjectsGo) {
  RelayThread relay;  // default peer timeout: 5 s
  // Declared before `ghost`, and therefore destroyed after it, because the transport inside that
  // client refers to it until the end.
  std::atomic<bool> frozen{false};
  Client ghost("ghost", {}, [&](const TransportSettings& s) { return std::make_unique<FreezableTransport>(s, frozen); });
  Client stays("stays");
  ASSERT_TRUE(ghost.session.connect(relay.endpoint(), "v1"));
  ASSERT_TRUE(stays.session.connect(relay.endpoint(), "v1"));
  ASSERT_TRUE(pump_until({&ghost, &stays}, [&] { return ghost.session.in_lobby() && stays.session.in_lobby(); }));
  ASSERT_TRUE(ghost.session.create_room("g"));
  ASSERT_TRUE(pump_until({&ghost, &stays}, [&] { return ghost.session.in_room(); }));
  ASSERT_TRUE(stays.session.join_room("g"));
  const ViewId avatar = ghost.session.instantiate({"Player", {}, {}, 0, {}, false, false});
  ASSERT_TRUE(pump_until({&ghost, &stays}, [&] { return stays.session.object(avatar); }));
  frozen = true;
  const auto vanished = std::chrono::steady_clock::now();
  // The limit of 20 s is longer than the 10 s allowed below, so a slow timeout is reported with
  // its measured duration instead of just ending the wait.
  ASSERT_TRUE(pump_until({&stays}, [&] { return stays.count<event::PlayerLeft>() == 1; }, 20s));
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - vanished).count();
  EXPECT_LT(seconds, 10.0) << "dropped after " << seconds << " s";
  EXPECT_EQ(stays.session.object(avatar), nullptr);
  EXPECT_TRUE(stays.session.is_master()) << "the master role moved on";
  RecordProperty("timeout_seconds", std::to_string(seconds));
}

TEST(RelayLoopback, ConnectingWhereNoRelayListensFailsWithACause) {
  SessionSettings settings;
  settings.transport.connect_timeout_ms = 1000;
  Client lonely("lonely", settings);
  // A port nothing listens on.
  ASSERT_TRUE(lonely.session.connect({"127.0.0.1", rf::test::free_loopback_port(SOCK_DGRAM)}, "v1"));
  // Starting the attempt succeeds even with nobody listening, since UDP gives no immediate answer.
  // The failure arrives later as events, after the connect timeout of 1000 ms, well within the 15
  // s.
  ASSERT_TRUE(pump_until({&lonely}, [&] { return lonely.count<event::Disconnected>() == 1; }, 15s));
  ASSERT_EQ(lonely.count<event::ConnectionFailed>(), 1u);
  EXPECT_EQ(lonely.all<event::ConnectionFailed>()[0].cause, DisconnectCause::ExceptionOnConnect);
  EXPECT_EQ(lonely.session.state(), ConnectionState::Disconnected);

  // An unknown region never gets as far as a connection attempt.
  EXPECT_FALSE(lonely.session.connect_to_region(RegionConfig::defaults(), "mars", "v1"));
  // The region failure is delivered as an event too, so one pump is needed to collect it. The log
  // still holds the earlier failure, hence back() and not the first entry.
  lonely.pump();
  EXPECT_EQ(lonely.all<event::ConnectionFailed>().back().cause, DisconnectCause::InvalidRegion);
}

}  // namespace
}  // namespace rf::testing
