#pragma once
// One load thread: one transport object (an ENet host, or an io_context of WebSocket streams, see
// LoadLinks) carrying many clients to the relay. It joins its rooms (the first client creates the
// room, the others join it by name, each instantiates one object), then every client streams a
// payload at a fixed rate with a random phase, and every delivery is timed against the sender's
// stamp (CLOCK_MONOTONIC, shared by all processes).
#include <chrono>
#include <cstdint>
#include <string>
#include <map>
#include <vector>

#include <memory>

#include "endpoint.h"
#include "latency_histogram.h"
#include "load_links.h"
#include "transport.h"
#include "wire.h"

namespace rf::bench {

struct WorkerPlan {
  std::vector<uint32_t> rooms;  // global room numbers handled here
  uint32_t clients_per_room = 8;
  uint32_t hz = 20;
  uint32_t payload_bytes = 32;
  room::Endpoint relay;
  // A region: each client enters through one of these nodes (round-robin), the room's first client
  // creates it there (the node may send it on), the others join at random and follow any hand-over.
  std::vector<room::Endpoint> entries;
  uint32_t connect_concurrency = 128;  // handshakes in flight at once
  uint32_t ping_interval_ms = room::TransportSettings{}.ping_interval_ms;  // as the game's client transport
  LoadTransport transport = LoadTransport::Enet;
  uint64_t seed = 1;
};

// Steady-clock times in nanoseconds.
struct RunWindow {
  int64_t t0 = 0;          // first sends (each client adds its phase)
  int64_t start = 0;       // measured window
  int64_t end = 0;
  int64_t drain_end = 0;   // deliveries of window messages still count until here
};

struct WorkerReport {
  uint64_t clients = 0;
  uint64_t join_errors = 0;  // rooms that could not be filled
  uint64_t sent_in_window = 0;
  uint64_t expected_in_window = 0;
  uint64_t delivered_in_window = 0;  // of the window's messages, delivered before drain end
  uint64_t delivered_late = 0;
  uint64_t received_during_window = 0;
  uint64_t disconnects = 0;
  uint64_t random_joins = 0;   // region: joins that succeeded ...
  uint64_t hand_overs = 0;     // ... and clients sent on to another node (creates included)
  uint64_t join_retries = 0;   // random joins that found no room yet, or lost theirs to a full room, and asked again
  LatencyHistogram join_latency;  // random join sent → JoinedRoom, a hand-over included
  LatencyHistogram latency;
  LatencyHistogram send_lag;  // how late sends left against their schedule (the loop's own lag)
};

class LoadWorker {
 public:
  explicit LoadWorker(WorkerPlan plan);
  ~LoadWorker();
  LoadWorker(const LoadWorker&) = delete;
  LoadWorker& operator=(const LoadWorker&) = delete;

  // Connects and joins every client; returns when all are in their rooms, failed, or time is up.
  void join(std::chrono::milliseconds timeout);
  // Keeps the links serviced for up to `timeout_ms` (acknowledgements, keep-alives) between phases.
  void idle(uint32_t timeout_ms) {
    if (links_) service(timeout_ms, nullptr);
  }
  // Streams and measures until the window's drain end.
  void run(const RunWindow& window);
  const WorkerReport& report() const { return report_; }

 private:
  enum class Stage : uint8_t { Idle, Connecting, Introduced, WaitingForRoom, Joining, Joined, Failed, Retrying };
  struct Client {
    bool linked = false;  // a link is open or opening
    uint32_t id = 0;     // global: room * clients_per_room + index
    uint32_t slot = 0;   // index into this worker's rooms
    uint32_t index = 0;  // within the room; 0 creates it
    Stage stage = Stage::Idle;
    room::ViewId view = 0;
    uint32_t seq = 0;
    int64_t phase_ns = 0;
    uint32_t entry = 0;            // index into entries
    std::vector<uint8_t> ticket;   // shown to the node we were sent to
    int64_t join_sent_ns = 0;
    int64_t retry_at_ns = 0;
    uint32_t retries = 0;
  };

  static int64_t now_ns();
  void connect_more();
  void service(uint32_t timeout_ms, const RunWindow* window);
  void on_event(const LinkEvent& event, const RunWindow* window);
  void on_packet(Client& client, room::ByteView packet, const RunWindow* window);
  void on_join_message(Client& client, const room::ToClientMessage& message);
  // A random join that found no room, or whose room filled before the hand-over completed.
  static bool random_join_lost(const room::ToClientMessage& message);
  void on_delivery(const room::StateRelayed& state, int64_t received_ns, const RunWindow& window);
  void fail(Client& client);
  void room_created(uint32_t slot);
  template <class M>
  void send(Client& client, const M& message, bool reliable = true);
  void send_payload(Client& client, int64_t due_ns, const RunWindow& window);
  std::string room_name(uint32_t slot) const;
  bool region() const { return !plan_.entries.empty(); }
  void send_join(Client& client);
  void move(Client& client, const room::MoveToNode& move);
  bool open_link(Client& client, const room::Endpoint& node);
  void retry_due();

  WorkerPlan plan_;
  std::unique_ptr<LoadLinks> links_;
  std::vector<Client> clients_;
  std::vector<bool> room_ready_;
  std::vector<bool> room_failed_;
  size_t next_to_connect_ = 0;
  size_t handshakes_ = 0;
  size_t settled_ = 0;  // joined or failed
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> payload_;
  WorkerReport report_;
};

}  // namespace rf::bench
