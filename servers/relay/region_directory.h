#pragma once
// The region's directory in Redis, kept by a thread of its own so that the service loop never waits
// on it. The loop hands over its latest state (rooms, peers, load) and name claims through bounded
// slots; the thread writes this node's record and rooms with a TTL, reads every live node's, and
// hands back a fresh view and the claims' answers. Redis is treated as a peer that may vanish: every
// call has a timeout, a failure drops the connection and marks the directory down (the view goes
// empty, claims answer Unavailable), and the thread reconnects on its own.
//
// Keys, under "rf:<region>:" (the records' format is in region_record.h):
//   nodes               set of node ids (cleaned of nodes whose record has expired)
//   node:<id>           the node's record                                   (expires after the TTL)
//   rooms:<id>          hash: room key → room state                         (TTL)
//   name:<room key>     the node id holding that name                       (TTL, refreshed)
// A record this node cannot read (cut short, of another format) is skipped and counted.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "region_link.h"
#include "region_record.h"
#include "relay_log.h"
#include "relay_stats.h"

struct redisContext;

namespace rf::relay {

struct DirectorySettings {
  std::string redis_host = "127.0.0.1";
  uint16_t redis_port = 6379;
  std::string region = "default";
  std::string node_id;  // this node's public HOST:PORT
  std::string host;     // ... split
  uint16_t port = 0;
  std::string ws_host;  // where WebSocket clients reach this node (ws_port 0: no listener)
  uint16_t ws_port = 0;
  uint32_t ttl_ms = 3000;       // a node's records expire this long after its last heartbeat
  uint32_t refresh_ms = 500;    // heartbeat and read of the other nodes
  uint32_t timeout_ms = 200;    // any one Redis call
  uint32_t retry_ms = 1000;     // reconnect attempts while Redis is away
  uint32_t max_queue = 4096;    // claims and releases waiting for the thread
};

struct DirectoryView {
  bool up = false;
  std::vector<NodeInfo> nodes;  // live nodes, this one included
  std::vector<std::pair<size_t, RoomRecord>> rooms;  // other nodes' rooms, by index into `nodes`
};

struct LocalState {
  std::vector<RoomRecord> rooms;
  uint32_t peers = 0;
  uint32_t load_pct = 0;
};

class RegionDirectory {
 public:
  RegionDirectory(DirectorySettings settings, RelayStats& stats, RelayLog& log);
  ~RegionDirectory();
  RegionDirectory(const RegionDirectory&) = delete;
  RegionDirectory& operator=(const RegionDirectory&) = delete;

  void start();
  void stop();

  // ---- the service loop's side (never blocks on Redis) ----
  void publish(LocalState state);  // the latest wins
  // False when the queue is full (the caller treats the name as unchecked).
  [[nodiscard]] bool claim(uint64_t request, const std::string& game_version, const std::string& name);
  void release(const std::string& game_version, const std::string& name);
  void take_answers(std::vector<std::pair<uint64_t, ClaimResult>>& out);
  // The newest view, or null when nothing new has come since the last call.
  std::shared_ptr<const DirectoryView> take_view();

 private:
  struct Job {
    bool claim = true;
    uint64_t request = 0;
    std::string key;
  };

  void loop();
  [[nodiscard]] bool connect();
  void disconnect(const char* what);
  void run_jobs(std::deque<Job>& jobs);
  [[nodiscard]] bool heartbeat(const LocalState& state);
  [[nodiscard]] bool refresh_claims(const LocalState& state, const std::set<std::string>& released);
  [[nodiscard]] bool read_view();
  void note_skipped(size_t records);  // records of the last read that could not be parsed
  std::string key(const std::string& suffix) const { return prefix_ + suffix; }
  std::string name_key(const std::string& version, const std::string& name) const {
    return prefix_ + "name:" + room_key(version, name);
  }

  DirectorySettings settings_;
  RelayStats& stats_;
  RelayLog& log_;
  std::string prefix_;
  redisContext* redis_ = nullptr;  // the thread's alone
  bool was_up_ = false;
  bool warned_down_ = false;
  bool warned_bad_records_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<Job> jobs_;
  std::vector<std::pair<uint64_t, ClaimResult>> answers_;
  LocalState local_;
  // Names released since the last publish: the published rooms may still list them, and must not
  // take them back.
  std::set<std::string> released_;
  std::shared_ptr<const DirectoryView> view_;
  bool view_fresh_ = false;
  std::thread thread_;
};

}  // namespace rf::relay
