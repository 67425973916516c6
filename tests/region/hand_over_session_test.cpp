// The client's side of a hand-over, against scripted transports: what it reports when the node it
// is sent to cannot be reached, or refuses the ticket.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "session.h"

namespace rf::room {
namespace {

// Plays back what a relay would say; records whether the session connected it at all.
class ScriptedTransport final : public ClientTransport {
 public:
  // With reachable false the script is never played: the first poll reports one failed connection
  // and drops it.
  explicit ScriptedTransport(std::deque<TransportEvent> script, bool reachable = true)
      : script_(std::move(script)), reachable_(reachable) {}
  // Returns true even for an unreachable relay. As with a real network, the failure shows later,
  // in poll.
  bool connect(const Endpoint& relay, DisconnectCause& failure) override {
    target = relay;
    failure = DisconnectCause::ExceptionOnConnect;
    return true;
  }
  // The view's bytes are copied, so a test can read them after the caller's buffer is gone.
  void send(ByteView packet, Delivery) override { sent.emplace_back(packet.begin(), packet.end()); }
  void flush() override {}
  void poll(std::vector<TransportEvent>& out) override {
    if (!reachable_) {
      out.push_back({TransportEvent::Type::Disconnected, {}, DisconnectCause::ExceptionOnConnect});
      reachable_ = true;  // said once
      script_.clear();
      return;
    }
    while (!script_.empty()) {
      out.push_back(std::move(script_.front()));
      script_.pop_front();
    }
  }
  void disconnect() override {}
  void set_peer_timeout_ms(uint32_t) override {}
  // Adds an event after the session has started; the next poll delivers it.
  void push(TransportEvent e) { script_.push_back(std::move(e)); }

  Endpoint target;
  std::vector<std::vector<uint8_t>> sent;

 private:
  std::deque<TransportEvent> script_;
  bool reachable_;
};

template <class M>
TransportEvent packet(const M& m) {
  TransportEvent e;
  e.type = TransportEvent::Type::Packet;
  EXPECT_TRUE(encode(m, e.bytes));
  return e;
}

TransportEvent connected() { return {TransportEvent::Type::Connected, {}, DisconnectCause::None}; }

const uint8_t kTicket[] = {1, 2, 3, 4};

// The n-th transport the session asks for gets the n-th script and reachable flag; at() throws if
// it asks for more than were planned. The session owns the transports and made only points at
// them. The three vectors are declared before the session because its factory uses them.
struct Rig {
  std::vector<ScriptedTransport*> made;
  std::vector<std::deque<TransportEvent>> scripts;
  std::vector<bool> reachable;
  Session session{SessionSettings{}, [this](const TransportSettings&) {
                    const size_t n = made.size();
                    auto t = std::make_unique<ScriptedTransport>(scripts.at(n), reachable.at(n));
                    made.push_back(t.get());
                    return t;
                  }};
  std::vector<Event> events;
  void pump() {
    // Several passes, since an answer to one event may need a further poll; events are drained
    // after each.
    for (int i = 0; i < 4; ++i) {
      session.poll();
      while (auto e = session.next_event()) events.push_back(std::move(*e));
    }
  }
  template <class T>
  size_t count() const {
    size_t n = 0;
    for (const Event& e : events) n += std::holds_alternative<T>(e);
    return n;
  }
};

// What a node says up to the lobby: connection, welcome, lobby joined.
std::deque<TransportEvent> entry_lobby() {
  std::deque<TransportEvent> s;
  s.push_back(connected());
  s.push_back(packet(Welcome{1, 4096}));
  s.push_back(packet(JoinedLobby{}));
  return s;
}

TEST(HandOverSession, AnUnreachableNodeFailsTheJoinAndReportsTheDisconnection) {
  Rig rig;
  rig.scripts = {entry_lobby(), {}};
  rig.reachable = {true, false};
  ASSERT_TRUE(rig.session.connect({"127.0.0.1", 7770}, "v1"));
  rig.pump();
  ASSERT_TRUE(rig.session.in_lobby());
  ASSERT_TRUE(rig.session.join_random());
  // The entry node's answer arrives on the first transport.
  rig.made[0]->push(packet(MoveToNode{"127.0.0.9", 7771, ByteView(kTicket)}));
  rig.session.poll();
  while (auto e = rig.session.next_event()) rig.events.push_back(std::move(*e));
  ASSERT_EQ(rig.made.size(), 2u) << "a second connection, to the room's node";
  EXPECT_EQ(rig.made[1]->target, (Endpoint{"127.0.0.9", 7771}));
  EXPECT_EQ(rig.session.state(), ConnectionState::ConnectingToGameserver);
  // A client that came in over WebSocket is sent on over WebSocket (the node names its ws address).
  Rig browser;
  browser.scripts = {entry_lobby(), {}};
  browser.reachable = {true, false};
  ASSERT_TRUE(browser.session.connect({"127.0.0.1", 7780, EndpointScheme::WebSocket}, "v1"));
  browser.pump();
  ASSERT_TRUE(browser.session.join_random());
  browser.made[0]->push(packet(MoveToNode{"127.0.0.9", 7781, ByteView(kTicket)}));
  browser.session.poll();
  while (browser.session.next_event()) {
  }
  ASSERT_EQ(browser.made.size(), 2u);
  EXPECT_EQ(browser.made[1]->target, (Endpoint{"127.0.0.9", 7781, EndpointScheme::WebSocket}));
  rig.pump();
  EXPECT_EQ(rig.count<event::JoinRandomFailed>(), 1u);
  EXPECT_EQ(rig.count<event::ConnectionFailed>(), 1u);
  ASSERT_EQ(rig.count<event::Disconnected>(), 1u);
  EXPECT_EQ(rig.session.state(), ConnectionState::Disconnected);
}

TEST(HandOverSession, ARefusedTicketFailsTheCreateAndLeavesTheClientInTheNewNodesLobby) {
  Rig rig;
  std::deque<TransportEvent> target;
  target.push_back(connected());
  target.push_back(packet(Welcome{2, 4096}));
  // The relay's refusal names the ticket request, but the caller asked for a room, so it must come
  // out as CreateRoomFailed with the relay's text.
  target.push_back(packet(OperationFailed{uint8_t(MessageKind::RedeemTicket), "ticket expired"}));
  target.push_back(packet(JoinedLobby{}));
  rig.scripts = {entry_lobby(), std::move(target)};
  rig.reachable = {true, true};
  ASSERT_TRUE(rig.session.connect({"127.0.0.1", 7770}, "v1"));
  rig.pump();
  ASSERT_TRUE(rig.session.create_room("arena"));
  rig.made[0]->push(packet(MoveToNode{"127.0.0.9", 7771, ByteView(kTicket)}));
  rig.pump();
  ASSERT_EQ(rig.made.size(), 2u);
  ASSERT_EQ(rig.count<event::CreateRoomFailed>(), 1u);
  EXPECT_EQ(std::get<event::CreateRoomFailed>(*std::find_if(rig.events.begin(), rig.events.end(), [](const Event& e) {
              return std::holds_alternative<event::CreateRoomFailed>(e);
            })).reason,
            "ticket expired");
  EXPECT_EQ(rig.count<event::Disconnected>(), 0u);
  // The one event comes from the entry node, although the second node welcomed the client too.
  EXPECT_EQ(rig.count<event::ConnectedToMaster>(), 1u) << "the move itself is no new connection to a master";
  EXPECT_TRUE(rig.session.in_lobby());
  // The ticket went to the new node, once.
  bool shown = false;
  // A sent packet may hold several frames, so each is read to its end or to the first frame that
  // does not decode.
  for (const auto& bytes : rig.made[1]->sent) {
    FrameReader frames{ByteView(bytes)};
    while (!frames.done()) {
      Frame f;
      ToRelayMessage m;
      if (frames.next(f) != DecodeError::None || decode(f, m) != DecodeError::None) break;
      if (const auto* r = std::get_if<RedeemTicket>(&m)) {
        // Fails if a second ticket message turns up.
        EXPECT_FALSE(shown);
        shown = true;
        EXPECT_TRUE(std::equal(r->ticket.begin(), r->ticket.end(), std::begin(kTicket), std::end(kTicket)));
      }
    }
  }
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace rf::room
