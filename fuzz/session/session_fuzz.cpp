// Fuzz target of the client session's event handling: whatever the relay (or a peer through it)
// sends, in whatever order and mixed with the local player's own requests and lost connections,
// the session neither crashes nor hands out events without end, and keeps its player list in order.
//
// The input is a script of steps, each one step byte and what it needs:
//   packet      two length bytes (little-endian) and that many bytes, as one packet from the relay
//   request     one byte: a local call (create a room, instantiate, send a call, go offline, ...)
//   deliver     poll, then take every event
//   hold        poll only: events wait, as during a level load
//   drop        the connection is lost, with a cause byte
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>

#include "call_table_file.h"
#include "session.h"

namespace {

using namespace rf::room;

// What the fake relay link has to hand out next; shared by the transports one Session makes.
struct Link {
  std::deque<TransportEvent> pending;
};

class ScriptedTransport final : public ClientTransport {
 public:
  explicit ScriptedTransport(Link& link) : link_(link) {}
  bool connect(const Endpoint&, DisconnectCause&) override {
    link_.pending.push_back({TransportEvent::Type::Connected, {}, DisconnectCause::None});
    return true;
  }
  void send(ByteView, Delivery) override {}
  void flush() override {}
  void poll(std::vector<TransportEvent>& out) override {
    while (!link_.pending.empty()) {
      out.push_back(std::move(link_.pending.front()));
      link_.pending.pop_front();
    }
  }
  void disconnect() override {
    link_.pending.push_back({TransportEvent::Type::Disconnected, {}, DisconnectCause::DisconnectByClientLogic});
  }
  void set_peer_timeout_ms(uint32_t) override {}

 private:
  Link& link_;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::vector<uint8_t> bytes(size_t n) {
    n = std::min(n, size_ - at_);
    std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
    at_ += n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void check(bool ok) {
  if (!ok) std::abort();
}

// Takes every event; applying one never makes new ones without end, and the players stay listed
// once each, by actor number.
void deliver(Session& s) {
  s.poll();
  int taken = 0;
  while (s.next_event()) check(++taken < 1'000'000);
  const auto& players = s.players();
  for (size_t i = 1; i < players.size(); ++i) check(players[i - 1].actor < players[i].actor);
}

// Any answer is right for a request made at random, so the answers are dropped: the fuzzer looks
// for crashes and broken invariants.
void request(Session& s, uint8_t which, uint8_t arg) {
  const ViewId view = s.object(arg + 1000) ? arg + 1000 : arg;
  switch (which % 16) {
    case 0: (void)s.connect({"relay", 1}, "v1"); break;
    case 1: (void)s.create_room(arg % 2 ? "r" : ""); break;
    case 2: (void)s.join_room("r"); break;
    case 3: (void)s.join_random(); break;
    case 4: (void)s.leave_room(); break;
    case 5: (void)s.instantiate({"Hero", {}, {}, 0, {int32_t(arg)}, bool(arg & 1), bool(arg & 2), 0}); break;
    case 6: (void)s.destroy(view); break;
    case 7:
      if (arg & 1)
        (void)s.request_ownership(view);
      else
        (void)s.answer_ownership(view, arg % 4, arg & 2);
      break;
    case 8:
      (void)s.call(view, arg & 1 ? "AddScore" : "C_box", static_cast<CallTarget>(arg % 4), {int32_t(arg)}, arg % 3);
      break;
    case 9: {
      const uint8_t payload[] = {arg, 1, 2};
      (void)s.send_state(view, ByteView(payload, sizeof payload));
      break;
    }
    case 10: (void)s.set_property("score", arg); break;
    case 11: (void)s.set_master(arg % 4); break;
    case 12: (void)s.set_nickname(arg % 2 ? "ann" : std::string(40, 'x')); break;
    case 13: (void)s.destroy_all(); break;
    case 14: s.set_offline_mode(arg % 2); break;
    case 15: s.disconnect(); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Link link;
  SessionSettings settings;
  settings.max_held_packets = 64;  // small, so that the overflow path is reached too
  static const SharedCallTable calls = [] {
    std::string error;
    auto t = load_call_table(std::string(RINGFIRE_SOURCE_CONTENT) + "/net/calls.json", error);
    if (!t) std::abort();
    return t;
  }();
  settings.calls = calls;
  Session session(settings, [&link](const TransportSettings&) { return std::make_unique<ScriptedTransport>(link); });
  // A refused connect is one of the states the requests below meet anyway.
  (void)session.connect({"relay", 1}, "v1");
  Reader in(data, size);
  while (!in.done()) {
    const uint8_t step = in.byte();
    switch (step % 8) {
      case 0: case 1: case 2: case 3: {
        const size_t low = in.byte();
        const size_t length = low | size_t(in.byte()) << 8;
        link.pending.push_back({TransportEvent::Type::Packet, in.bytes(length), DisconnectCause::None});
        break;
      }
      case 4: {
        const uint8_t which = in.byte();
        request(session, which, in.byte());
        break;
      }
      case 5: deliver(session); break;
      case 6: session.poll(); break;
      case 7: link.pending.push_back({TransportEvent::Type::Disconnected, {}, disconnect_cause_from_number(in.byte())}); break;
    }
  }
  deliver(session);
  return 0;
}
