// Two relay nodes of one region on loopback, sharing a real redis-server that each test starts on a
// free port: hand-over of random joins, names unique across the region, hand-over tickets refused
// when forged, expired or reused, a dead node leaving the directory, and Redis going away and back.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/raw_tcp.h"
#include "hand_over_ticket.h"
#include "region_record.h"
#include "loopback_support.h"
#include "tests/support/free_port.h"

namespace rf::testing {
namespace {

using namespace rf::room;

// Runs whole relay nodes and judges them from outside, by what client sessions report, by the
// nodes' counters and by their logs. Each test starts Redis first because the nodes need its
// address, and locals are destroyed in reverse, so clients go before nodes and nodes before Redis.
// Nodes normally run on a thread of the test process while the test thread pumps the clients; one
// test starts the relay binary instead, so that it can be killed outright. What one node learns
// about another comes through the directory with a delay, so tests wait for a counter to change
// before they rely on it.
constexpr const char* kSecretHex = "00112233445566778899aabbccddeeff";
constexpr uint32_t kTtlMs = 1500;
constexpr uint32_t kRefreshMs = 200;

// Gives the first executable found, or an empty string, on which main skips the whole run.
std::string redis_binary() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/sbin"}) {
    const std::string path = std::string(dir) + "/redis-server";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Starts args[0] with its output discarded. The pid comes back even if the program cannot be run;
// the child then exits with 127 and the caller notices only because nothing answers.
pid_t spawn(std::vector<std::string> args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // execv wants writable, null-terminated pointers. They point into args, which was taken by
    // value and lives until the program is replaced.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Sets the pid to -1, so a second call does nothing, as when a test kills Redis and the destructor
// follows. The guard matters: kill with 0 or -1 would signal a whole group of processes.
void kill_and_reap(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

bool answers_ping(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ::send(fd, "PING\r\n", 6, MSG_NOSIGNAL);
    // Limits the wait for a reply to 200 ms, so a port that accepts but stays silent cannot hang
    // the test.
    timeval tv{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char reply[16] = {};
    // One byte of the zeroed buffer is left unused, so the reply is always a terminated string.
    ok = ::recv(fd, reply, sizeof reply - 1, 0) > 0 && std::string(reply).rfind("+PONG", 0) == 0;
  }
  ::close(fd);
  return ok;
}

// Sends one command in Redis's own protocol and returns the start of the reply ("+OK", ":1", ...).
std::string redis_command(uint16_t port, const std::vector<std::string>& args) {
  const int fd = rf::test::connect_loopback(port);
  if (fd < 0) return "";
  std::string reply;
  std::string command = "*" + std::to_string(args.size()) + "\r\n";
  for (const std::string& arg : args) command += "$" + std::to_string(arg.size()) + "\r\n" + arg + "\r\n";
  ::send(fd, command.data(), command.size(), MSG_NOSIGNAL);
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buffer[256] = {};
  if (::recv(fd, buffer, sizeof buffer - 1, 0) > 0) reply = buffer;
  ::close(fd);
  return reply.substr(0, reply.find("\r\n"));
}

// redis-server as a child process on one port, with nothing kept on disk.
class Redis {
 public:
  // The port is picked once and kept, so start() after kill() comes back at the address the nodes
  // already have.
  Redis() : port_(rf::test::free_loopback_port(SOCK_STREAM)) { start(); }
  ~Redis() { kill_and_reap(pid_); }
  void start() {
    pid_ = spawn({redis_binary(), "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                  "no", "--daemonize", "no"});
    // Asks every 20 ms for up to 10 s, since the process needs a moment before it listens.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!answers_ping(port_) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(answers_ping(port_)) << "redis-server did not come up on port " << port_;
  }
  void kill() { kill_and_reap(pid_); }
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  uint16_t port_;
  pid_t pid_ = -1;
};

relay::ServerSettings node_settings(const Redis& redis) {
  relay::ServerSettings s = loopback_settings();
  s.region.redis = redis.address();
  s.region.region = "test";
  s.region.secret_hex = kSecretHex;
  s.region.node_ttl_ms = kTtlMs;
  s.region.refresh_ms = kRefreshMs;
  s.region.redis_timeout_ms = 100;
  return s;
}

// A node on its own thread, its log kept in a file the test can read.
class Node {
 public:
  explicit Node(const relay::ServerSettings& settings) : sink_(std::tmpfile()), log_(sink_, false), server_(settings, log_) {
    std::string error;
    started_ = server_.start(error);
    EXPECT_TRUE(started_) << error;
    if (started_) thread_ = std::thread([this] { server_.run([this] { return stop_.load(); }); });
  }
  ~Node() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (sink_) std::fclose(sink_);
  }
  Endpoint endpoint() const { return {"127.0.0.1", server_.port()}; }
  Endpoint ws_endpoint() const { return {"127.0.0.1", server_.ws_port()}; }
  std::string id() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  relay::RelayStats& stats() { return server_.stats(); }
  std::string log_text() {
    std::fflush(sink_);
    std::string text;
    std::rewind(sink_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, sink_)) > 0) text.append(buffer, n);
    std::fseek(sink_, 0, SEEK_END);
    return text;
  }

 private:
  std::FILE* sink_;
  relay::RelayLog log_;
  relay::EnetRelayServer server_;
  bool started_ = false;
  // Set by the test's thread and read by the server's, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A client that notices a dead node soon: 2000 ms without an answer, with a ping every 500 ms.
SessionSettings quick_settings() {
  SessionSettings s;
  s.transport.peer_timeout_ms = 2000;
  s.transport.ping_interval_ms = 500;
  return s;
}

// For conditions on the nodes alone; no client is pumped meanwhile.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
  return pump_until({}, done, timeout);
}

bool connect_to_lobby(Client& c, const Endpoint& node) {
  return c.session.connect(node, "v1") && pump_until({&c}, [&] { return c.session.in_lobby(); });
}

// The others are pumped as well, so that their sessions keep up while this one joins.
bool in_room(Client& c, const std::vector<Client*>& others = {}) {
  std::vector<Client*> all = others;
  all.push_back(&c);
  return pump_until(all, [&] { return c.session.in_room(); });
}

TEST(Region, ARandomJoinOnOneNodeMovesToTheRoomOnTheOtherAndNamesAreUniqueAcrossTheRegion) {
  Redis redis;
  Node a(node_settings(redis)), b(node_settings(redis));
  // Each node counts itself, so 2 means that both have found each other.
  ASSERT_TRUE(wait_for([&] { return a.stats().region_nodes.get() == 2 && b.stats().region_nodes.get() == 2; }));
  Client alice("alice"), bob("bob"), carol("carol");
  ASSERT_TRUE(connect_to_lobby(alice, a.endpoint()));
  ASSERT_TRUE(alice.session.create_room("arena"));
  ASSERT_TRUE(in_room(alice));
  // B must know of the room before bob asks there, or his random join would have nowhere to move
  // to.
  ASSERT_TRUE(wait_for([&] { return b.stats().region_rooms.get() == 1; }));

  ASSERT_TRUE(connect_to_lobby(bob, b.endpoint()));
  ASSERT_TRUE(bob.session.join_random());
  std::vector<ConnectionState> seen;
  ASSERT_TRUE(pump_until({&alice, &bob}, [&] {
    // Records a state only when it differs from the last, giving the path bob took without
    // repeats.
    if (seen.empty() || seen.back() != bob.session.state()) seen.push_back(bob.session.state());
    return bob.session.in_room() && alice.session.players().size() == 2;
  }));
  EXPECT_EQ(bob.session.room_name(), "arena");
  EXPECT_EQ(bob.session.players().size(), 2u);
  EXPECT_EQ(bob.count<event::Disconnected>(), 0u) << "the move is no disconnection";
  const std::vector<ConnectionState> hand_over = {ConnectionState::ConnectingToGameserver,
                                                  ConnectionState::ConnectedToGameserver, ConnectionState::Joining,
                                                  ConnectionState::Joined};
  auto at = seen.begin();
  for (ConnectionState state : hand_over) {
    // Each search starts where the last one ended, so the four states must appear in this order,
    // with others allowed between them.
    at = std::find(at, seen.end(), state);
    EXPECT_NE(at, seen.end()) << "never saw " << connection_state_name(state);
  }
  EXPECT_EQ(b.stats().region_hand_overs.get(), 1u);
  EXPECT_EQ(a.stats().region_tickets_redeemed.get(), 1u);

  // By name, too: B sends the client on to the room on A.
  Client dora("dora");
  ASSERT_TRUE(connect_to_lobby(dora, b.endpoint()));
  ASSERT_TRUE(dora.session.join_room("arena"));
  ASSERT_TRUE(in_room(dora, {&alice, &bob}));
  EXPECT_EQ(dora.session.players().size(), 3u);
  ASSERT_TRUE(dora.session.leave_room());
  ASSERT_TRUE(pump_until({&alice, &bob, &dora}, [&] { return alice.session.players().size() == 2; }));

  // The name lives on A; B refuses it, though B has no room of that name itself.
  ASSERT_TRUE(connect_to_lobby(carol, b.endpoint()));
  // True only means the request went out; the refusal arrives later as an event.
  ASSERT_TRUE(carol.session.create_room("arena"));
  ASSERT_TRUE(pump_until({&carol}, [&] { return carol.count<event::CreateRoomFailed>() == 1; }));
  EXPECT_NE(carol.all<event::CreateRoomFailed>()[0].reason.find("region"), std::string::npos);
  EXPECT_EQ(b.stats().region_names_taken.get(), 1u);
  // Once A's room is gone, the name is free again (as soon as A's release reaches the directory).
  ASSERT_TRUE(alice.session.leave_room() && bob.session.leave_room());
  ASSERT_TRUE(pump_until({&alice, &bob}, [&] { return !alice.session.in_room() && !bob.session.in_room(); }));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!carol.session.in_room() && std::chrono::steady_clock::now() < deadline) {
    // Counted before each attempt, so the wait ends on a new refusal and not on an old one. The
    // attempts go on until the name is free or 10 s have passed.
    const size_t refusals = carol.count<event::CreateRoomFailed>();
    ASSERT_TRUE(carol.session.create_room("arena"));
    pump_until({&carol}, [&] { return carol.session.in_room() || carol.count<event::CreateRoomFailed>() > refusals; });
  }
  EXPECT_TRUE(carol.session.in_room());
}

// A bare client that introduces itself and shows one ticket; the relay's refusal, if any.
// The node's answer to a ticket: its refusal, or nothing once it has put the client in a room. No
// answer at all within a generous wait counts as a refusal too.
std::optional<OperationFailed> show_ticket(const Endpoint& node, const std::vector<uint8_t>& ticket) {
  RawEnetClient raw;
  if (!raw.connect(node)) return OperationFailed{0, "no connection"};
  raw.send_message(Hello{kProtocolVersion, "v1", "rogue"});
  raw.send_message(RedeemTicket{ByteView(ticket)});
  std::optional<OperationFailed> refused;
  bool joined = false, gone = false;
  size_t read = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!refused && !joined && std::chrono::steady_clock::now() < deadline) {
    gone = gone || raw.wait_disconnect(10ms) >= 0;
    for (; read < raw.received.size() && !refused && !joined; ++read) {
      FrameReader frames{ByteView(raw.received[read])};
      while (!frames.done()) {
        Frame frame;
        ToClientMessage message;
        if (frames.next(frame) != DecodeError::None || decode(frame, message) != DecodeError::None) break;
        if (const auto* failed = std::get_if<OperationFailed>(&message);
            failed && failed->request == uint8_t(MessageKind::RedeemTicket))
          refused = *failed;
        joined = joined || std::holds_alternative<JoinedRoom>(message);
      }
    }
    if (gone) break;
  }
  if (!refused && !joined) return OperationFailed{0, "no answer"};
  return refused;
}

// Reads what a raw client is sent until `done` holds for it (or a generous deadline).
template <class Done>
bool read_until(RawPeer& raw, Done done) {
  return pump_until({}, [&] {
    raw.wait_disconnect(5ms);
    return done();
  });
}

// A node hands a client over to the other node's listener of the client's own transport; the ticket
// names the node, not the transport, so it is good on either of that node's listeners.
TEST(Region, AHandOverTicketWorksFromEitherTransport) {
  Redis redis;
  Node a(node_settings(redis)), b(node_settings(redis));
  ASSERT_TRUE(wait_for([&] { return a.stats().region_nodes.get() == 2 && b.stats().region_nodes.get() == 2; }));
  Client alice("alice");
  ASSERT_TRUE(connect_to_lobby(alice, a.endpoint()));
  ASSERT_TRUE(alice.session.create_room("arena"));
  ASSERT_TRUE(in_room(alice));
  ASSERT_TRUE(wait_for([&] { return b.stats().region_rooms.get() == 1; }));
  const struct {
    Transport ask, redeem;
  } cases[] = {{Transport::WebSocket, Transport::WebSocket},
               {Transport::WebSocket, Transport::Enet},
               {Transport::Enet, Transport::WebSocket}};
  std::vector<std::unique_ptr<RawPeer>> joined;
  for (const auto& c : cases) {
    const std::string label = "asked over " + transport_name(c.ask) + ", redeemed over " + transport_name(c.redeem);
    auto asker = raw_peer(c.ask, b.endpoint(), b.ws_endpoint());
    ASSERT_TRUE(asker) << label;
    asker->send_message(Hello{kProtocolVersion, "v1", "asker"});
    asker->send_message(JoinRoom{"arena"});
    ASSERT_TRUE(read_until(*asker, [&] { return !frames_of<MoveToNode>(*asker).empty(); })) << label;
    const MoveToNode move = frames_of<MoveToNode>(*asker)[0];
    EXPECT_EQ(move.port, c.ask == Transport::Enet ? a.endpoint().port : a.ws_endpoint().port) << label;
    const std::vector<uint8_t> ticket(move.ticket.begin(), move.ticket.end());
    auto redeemer = raw_peer(c.redeem, a.endpoint(), a.ws_endpoint());
    ASSERT_TRUE(redeemer) << label;
    redeemer->send_message(Hello{kProtocolVersion, "v1", "mover"});
    redeemer->send_message(RedeemTicket{ByteView(ticket)});
    ASSERT_TRUE(read_until(*redeemer, [&] { return !frames_of<JoinedRoom>(*redeemer).empty(); })) << label;
    EXPECT_EQ(frames_of<JoinedRoom>(*redeemer)[0].room, "arena") << label;
    joined.push_back(std::move(redeemer));
    ASSERT_TRUE(pump_until({&alice}, [&] { return alice.session.players().size() == joined.size() + 1; })) << label;
  }
  EXPECT_EQ(a.stats().region_tickets_redeemed.get(), std::size(cases));
}

TEST(Region, ForgedExpiredReusedAndMisdirectedTicketsAreRefused) {
  Redis redis;
  Node b(node_settings(redis));
  relay::TicketKey key{}, wrong{};
  ASSERT_TRUE(relay::parse_secret(kSecretHex, key));
  wrong = key;
  // One flipped bit is enough to make the signature wrong.
  wrong[15] ^= 0x80;
  relay::TicketGrant grant;
  grant.kind = relay::TicketGrant::Kind::CreateRoom;
  grant.game_version = "v1";
  grant.room = "by-ticket";
  // Wall-clock milliseconds, since the expiry in a ticket is an absolute time; a steady clock has
  // no epoch in common with the node.
  const uint64_t now = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  const relay::TicketNonce n1{1}, n2{2}, n3{3}, n4{4};
  // The order matters: the last case repeats the nonce n4 and is refused only because the case
  // before it has redeemed it. The other cases each have their own nonce, so none is refused for
  // reuse.
  struct Case {
    const char* what;
    std::vector<uint8_t> ticket;
    const char* reason;  // empty: accepted
  } cases[] = {
      {"forged", relay::sign_ticket(grant, b.id(), now + 10000, n1, wrong), "not signed"},
      {"expired", relay::sign_ticket(grant, b.id(), now - 1, n2, key), "expired"},
      {"for another node", relay::sign_ticket(grant, "127.0.0.1:1", now + 10000, n3, key), "another node"},
      {"good", relay::sign_ticket(grant, b.id(), now + 10000, n4, key), ""},
      {"good, shown again", relay::sign_ticket(grant, b.id(), now + 10000, n4, key), "already used"},
  };
  for (const Case& c : cases) {
    const auto refused = show_ticket(b.endpoint(), c.ticket);
    if (*c.reason == 0) {
      EXPECT_FALSE(refused) << c.what << ": " << refused->reason;
    } else {
      ASSERT_TRUE(refused) << c.what;
      EXPECT_NE(refused->reason.find(c.reason), std::string::npos) << c.what << ": " << refused->reason;
    }
  }
  // Four of the five cases are refused and one is redeemed.
  EXPECT_EQ(b.stats().region_tickets_refused.get(), 4u);
  EXPECT_EQ(b.stats().region_tickets_redeemed.get(), 1u);
  EXPECT_EQ(b.log_text().find(kSecretHex), std::string::npos) << "the secret is never logged";
  // A single relay takes no ticket at all, however well signed.
  RelayThread single;
  const auto refused = show_ticket(single.endpoint(), relay::sign_ticket(grant, b.id(), now + 10000, n1, key));
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->reason.find("not part of a region"), std::string::npos) << refused->reason;
}

TEST(Region, RecordsANodeCannotReadAreSkippedAndCountedNeverMisread) {
  Redis redis;
  const uint16_t port = redis.port();
  // An older node's records, as it wrote them: a tabbed node record and newline-joined room keys.
  EXPECT_EQ(redis_command(port, {"SADD", "rf:test:nodes", "10.0.0.9:7000", "10.0.0.8:7000"}), ":2");
  EXPECT_EQ(redis_command(port, {"SET", "rf:test:node:10.0.0.9:7000", "10.0.0.9\t7000\t1\t0\t0"}), "+OK");
  EXPECT_EQ(redis_command(port, {"HSET", "rf:test:rooms:10.0.0.9:7000", "v1\nold", "0\t8\t1\t1"}), ":1");
  // A node this one reads, whose list holds one good room among an older one, a cut one and garbage.
  EXPECT_EQ(redis_command(port, {"SET", "rf:test:node:10.0.0.8:7000",
                                 relay::node_record({"10.0.0.8:7000", "10.0.0.8", 7000, 4, 0, 0})}),
            "+OK");
  EXPECT_EQ(redis_command(port, {"HSET", "rf:test:rooms:10.0.0.8:7000", relay::room_key("v1", "listed"),
                                 relay::room_state({"v1", "listed", 1, 8, true, true}), "v1\nphantom", "0\t8\t1\t1",
                                 "5:room1,2:v1,999:x,", relay::room_state({"v1", "x", 1, 8, true, true}), "garbage",
                                 "\xFF"}),
            ":4");
  Node a(node_settings(redis));
  // Each read skips the older node's record and three of the four rooms, and keeps the rest.
  ASSERT_TRUE(wait_for([&] { return a.stats().region_bad_records.get() >= 8; }));
  EXPECT_EQ(a.stats().region_nodes.get(), 2u) << "this node and the readable one";
  EXPECT_EQ(a.stats().region_rooms.get(), 1u) << "only the well-written room";
  const std::string log = a.log_text();
  const size_t warned = log.find("skipped 4 records");
  EXPECT_NE(warned, std::string::npos) << log;
  EXPECT_EQ(log.find("skipped", warned + 1), std::string::npos) << "warned once, not on every read: " << log;
  // Neither half of a newline-joined key became a room: a join by those names finds none anywhere.
  Client alice("alice");
  ASSERT_TRUE(connect_to_lobby(alice, a.endpoint()));
  for (const char* name : {"phantom", "old"}) {
    const size_t refusals = alice.count<event::JoinRoomFailed>();
    ASSERT_TRUE(alice.session.join_room(name));
    ASSERT_TRUE(pump_until({&alice}, [&] { return alice.count<event::JoinRoomFailed>() > refusals; })) << name;
    EXPECT_EQ(alice.all<event::JoinRoomFailed>().back().reason, "no such room") << name;
  }
  EXPECT_EQ(a.stats().region_hand_overs.get(), 0u);
}

TEST(Region, AKilledNodesRoomsLeaveTheDirectoryWithinItsTtlAndItsPlayersSeeACause) {
  Redis redis;
  Node b(node_settings(redis));
  // The process id in the name keeps test runs at the same time apart.
  const auto secret = std::filesystem::temp_directory_path() / ("rf-region-secret-" + std::to_string(::getpid()));
  // The temporary stream closes at the end of this statement, so the secret is on file before the
  // node starts and reads it.
  std::ofstream(secret) << kSecretHex << "\n";
  // ENet runs over UDP, so the free port is sought among datagram ports.
  const uint16_t port = rf::test::free_loopback_port(SOCK_DGRAM);
  // A process of its own, because SIGKILL on a node inside the test would end the test too.
  pid_t a = spawn({RINGFIRE_RELAY_BIN, "--port", std::to_string(port), "--quiet", "--redis", redis.address(),
                   "--region", "test", "--region-secret-file", secret.string(), "--node-ttl-ms", std::to_string(kTtlMs),
                   "--directory-refresh-ms", std::to_string(kRefreshMs)});
  Client alice("alice", quick_settings());
  const Endpoint at_a{"127.0.0.1", port};
  ASSERT_TRUE(pump_until({}, [&] { return answers_ping(redis.port()) && b.stats().region_nodes.get() == 2; }));
  ASSERT_TRUE(connect_to_lobby(alice, at_a));
  ASSERT_TRUE(alice.session.create_room("doomed"));
  ASSERT_TRUE(in_room(alice));
  ASSERT_TRUE(wait_for([&] { return b.stats().region_rooms.get() == 1; }));

  kill_and_reap(a);
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_for([&] { return b.stats().region_rooms.get() == 0 && b.stats().region_nodes.get() == 1; }));
  const auto gone_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count();
  // The TTL, plus one refresh of B's view, plus slack for a loaded machine.
  EXPECT_LT(gone_ms, kTtlMs + 2 * kRefreshMs + 1000) << "gone after " << gone_ms << " ms";
  RecordProperty("gone_ms", std::to_string(gone_ms));

  // Alice was not pumped while the directory was watched, so her session gets its chance to notice
  // the silence here. A killed node sends no goodbye, hence the timeout as the cause.
  ASSERT_TRUE(pump_until({&alice}, [&] { return alice.count<event::Disconnected>() == 1; }));
  EXPECT_EQ(alice.all<event::Disconnected>()[0].cause, DisconnectCause::ClientTimeout);
  std::filesystem::remove(secret);
}

TEST(Region, WithRedisGoneEveryNodeServesItsOwnRoomsAndTheDirectoryReturnsWithIt) {
  Redis redis;
  Node a(node_settings(redis)), b(node_settings(redis));
  ASSERT_TRUE(wait_for([&] { return a.stats().region_nodes.get() == 2 && b.stats().region_nodes.get() == 2; }));
  Client alice("alice"), dave("dave"), bob("bob"), erin("erin");
  ASSERT_TRUE(connect_to_lobby(alice, a.endpoint()));
  ASSERT_TRUE(alice.session.create_room("kept"));
  ASSERT_TRUE(in_room(alice));
  ASSERT_TRUE(wait_for([&] { return b.stats().region_rooms.get() == 1; }));

  redis.kill();
  // Both nodes must have noticed the loss before the clients act, or the steps below might still
  // go through the directory.
  ASSERT_TRUE(wait_for([&] { return a.stats().region_directory_up.get() == 0 && b.stats().region_directory_up.get() == 0; }));
  for (Node* node : {&a, &b})
    EXPECT_NE(node->log_text().find("serving this node's rooms only"), std::string::npos) << node->log_text();
  // B makes and fills its own rooms; a random join there stays there.
  ASSERT_TRUE(connect_to_lobby(dave, b.endpoint()));
  ASSERT_TRUE(dave.session.create_room("local-b"));
  ASSERT_TRUE(in_room(dave));
  ASSERT_TRUE(connect_to_lobby(bob, b.endpoint()));
  ASSERT_TRUE(bob.session.join_random());
  ASSERT_TRUE(in_room(bob, {&dave}));
  EXPECT_EQ(bob.session.room_name(), "local-b");
  // A keeps serving its room.
  ASSERT_TRUE(connect_to_lobby(erin, a.endpoint()));
  ASSERT_TRUE(erin.session.join_room("kept"));
  ASSERT_TRUE(in_room(erin, {&alice}));
  // The name "local-b" was taken while no directory could be asked, and B counts such names.
  EXPECT_GE(b.stats().region_unchecked_names.get(), 1u);

  // Redis keeps nothing on disk, so it returns empty and the nodes have to publish their rooms
  // again.
  redis.start();
  // Two rooms exist now, one on each node, and each node is to count 1: the room held by the
  // other.
  ASSERT_TRUE(wait_for([&] {
    return a.stats().region_directory_up.get() == 1 && b.stats().region_directory_up.get() == 1 &&
           a.stats().region_rooms.get() == 1 && b.stats().region_rooms.get() == 1;
  }));
  for (Node* node : {&a, &b}) EXPECT_NE(node->log_text().find("reached"), std::string::npos);
}

}  // namespace
}  // namespace rf::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (rf::testing::redis_binary().empty()) {
    std::printf("redis-server is not installed: the region tests are skipped\n");
    // 77 is the exit code that test drivers such as Automake's take for a skipped test.
    return 77;
  }
  // ENet must be initialised before any test creates a host.
  if (enet_initialize() != 0) return 1;
  return RUN_ALL_TESTS();
}
