#include "region_directory.h"

#include <hiredis/hiredis.h>

#include <chrono>

#include "plain_text.h"
#include "platform/roomlogic/steady_ms.h"

namespace rf::relay {
namespace {

// Takes the name if it is free, keeps it if it is already ours: 1; held by another node: 0.
constexpr const char* kClaimScript =
    "local v = redis.call('get', KEYS[1]) "
    "if v == false then redis.call('set', KEYS[1], ARGV[1], 'PX', ARGV[2]) return 1 "
    "elseif v == ARGV[1] then redis.call('pexpire', KEYS[1], ARGV[2]) return 1 end return 0";
// Frees the name only if it is still ours.
constexpr const char* kReleaseScript =
    "if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('del', KEYS[1]) end return 0";

using room::steady_ms;

// 1500 ms become 1 s and 500000 us.
timeval to_timeval(uint32_t ms) { return timeval{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)}; }

using Args = std::vector<std::string>;

// Only queues the command; it goes out when read() next waits for a reply. Each append() needs
// exactly one read() later, in the same order, or replies get matched to the wrong commands.
// Explicit lengths let names carry spaces, newlines and zero bytes.
void append(redisContext* c, const Args& args) {
  std::vector<const char*> argv;
  std::vector<size_t> lengths;
  for (const std::string& a : args) {
    argv.push_back(a.data());
    lengths.push_back(a.size());
  }
  redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data());
}

// Owns one reply. A copy would free it a second time, and read() overwrites r without freeing it,
// so each read takes a fresh Reply.
struct Reply {
  redisReply* r = nullptr;
  ~Reply() {
    if (r) freeReplyObject(r);
  }
};

// Reads one reply; false on a transport failure (a Redis error reply is a reply).
bool read(redisContext* c, Reply& out) {
  void* reply = nullptr;
  if (redisGetReply(c, &reply) != REDIS_OK || !reply) return false;
  out.r = static_cast<redisReply*>(reply);
  return true;
}

// Null pointers, nil replies and error replies all come out as an empty string.
std::string text_of(const redisReply* r) {
  return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) ? std::string(r->str, r->len)
                                                                                : std::string();
}

}  // namespace

RegionDirectory::RegionDirectory(DirectorySettings settings, RelayStats& stats, RelayLog& log)
    : settings_(std::move(settings)), stats_(stats), log_(log), prefix_("rf:" + settings_.region + ":") {}

RegionDirectory::~RegionDirectory() { stop(); }

void RegionDirectory::start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
}

void RegionDirectory::stop() {
  {
    // Set under the mutex so that loop() cannot miss it between testing its wait condition and
    // going to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Freed after the join, since the thread uses redis_ without a lock.
  if (redis_) redisFree(redis_);
  redis_ = nullptr;
}

void RegionDirectory::publish(LocalState state) {
  std::lock_guard lock(mutex_);
  local_ = std::move(state);
  // The new state replaces the one the releases were noted against. It must already lack the
  // released rooms, or refresh_claims() would take their names again.
  released_.clear();
}

// Returns false when the queue is full, and then no answer comes for this request. Otherwise the
// result turns up later in take_answers() under the same request number.
bool RegionDirectory::claim(uint64_t request, const std::string& game_version, const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    if (jobs_.size() >= settings_.max_queue) return false;
    jobs_.push_back({true, request, name_key(game_version, name)});
  }
  wake_.notify_one();
  return true;
}

void RegionDirectory::release(const std::string& game_version, const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    // A release that does not fit is not lost for good: the name lapses with its TTL.
    if (jobs_.size() < settings_.max_queue) jobs_.push_back({false, 0, name_key(game_version, name)});
    // Noted even when the queue is full: the state last published may still list the room, and
    // refresh_claims() skips the names in this set.
    released_.insert(name_key(game_version, name));
  }
  wake_.notify_one();
}

void RegionDirectory::take_answers(std::vector<std::pair<uint64_t, ClaimResult>>& out) {
  std::lock_guard lock(mutex_);
  // Appends, so what out already holds stays.
  out.insert(out.end(), answers_.begin(), answers_.end());
  answers_.clear();
}

// Hands out a view at most once, and null when there is nothing new. The view is const and shared,
// so a caller may go on reading it while the thread builds the next.
std::shared_ptr<const DirectoryView> RegionDirectory::take_view() {
  std::lock_guard lock(mutex_);
  if (!view_fresh_) return nullptr;
  view_fresh_ = false;
  return view_;
}

bool RegionDirectory::connect() {
  if (redis_) return true;
  redis_ = redisConnectWithTimeout(settings_.redis_host.c_str(), settings_.redis_port, to_timeval(settings_.timeout_ms));
  // hiredis reports a failed connect either as null or as a context with err set; disconnect()
  // copes with both.
  if (!redis_ || redis_->err) {
    disconnect("cannot connect");
    return false;
  }
  // Bounds the wait for replies as well; without it a silent Redis could block the thread, and
  // with it the join in stop().
  redisSetTimeout(redis_, to_timeval(settings_.timeout_ms));
  return true;
}

void RegionDirectory::disconnect(const char* what) {
  const std::string why = redis_ && redis_->err ? std::string(redis_->errstr) : std::string("no answer");
  if (redis_) redisFree(redis_);
  redis_ = nullptr;
  stats_.region_directory_errors.add();
  stats_.region_directory_up.set(0);
  if (was_up_ || !warned_down_) {
    log_.warn("region directory ", settings_.redis_host, ":", settings_.redis_port, " ", what, " (",
              room::log_safe(why), "); serving this node's rooms only until it is back");
    warned_down_ = true;
  }
  was_up_ = false;
  // Nothing from the directory holds any more: random joins and creates stay on this node.
  std::lock_guard lock(mutex_);
  auto down = std::make_shared<DirectoryView>();
  view_ = down;
  view_fresh_ = true;
}

void RegionDirectory::loop() {
  uint64_t next_beat = 0, next_claims = 0, next_attempt = 0;
  for (;;) {
    std::deque<Job> jobs;
    {
      std::unique_lock lock(mutex_);
      const uint64_t now = steady_ms();
      const uint64_t due = std::max<uint64_t>(now, std::min(next_beat, redis_ ? next_beat : next_attempt));
      wake_.wait_for(lock, std::chrono::milliseconds(std::min<uint64_t>(due - now, 50)),
                     [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      jobs.swap(jobs_);
    }
    const uint64_t now = steady_ms();
    if (!redis_ && now >= next_attempt) {
      next_attempt = now + settings_.retry_ms;
      if (connect()) {
        log_.status("region directory ", settings_.redis_host, ":", settings_.redis_port, " reached; region '",
                    room::log_safe(settings_.region), "', node ", settings_.node_id);
        next_beat = 0;
        next_claims = 0;
      }
    }
    run_jobs(jobs);
    if (!redis_ || steady_ms() < next_beat) continue;
    LocalState state;
    std::set<std::string> released;
    {
      std::lock_guard lock(mutex_);
      state = local_;
      released = released_;
    }
    next_beat = steady_ms() + settings_.refresh_ms;
    if (!heartbeat(state)) continue;
    if (steady_ms() >= next_claims) {
      next_claims = steady_ms() + settings_.ttl_ms / 3;
      if (!refresh_claims(state, released)) continue;
    }
    if (!read_view()) continue;
    if (!was_up_) stats_.region_directory_up.set(1);
    was_up_ = true;
  }
}

// Sends all jobs in one go and then reads the replies in the same order, which saves a round trip
// per job.
void RegionDirectory::run_jobs(std::deque<Job>& jobs) {
  std::vector<std::pair<uint64_t, ClaimResult>> answers;
  const std::string ttl = std::to_string(settings_.ttl_ms);
  if (redis_) {
    for (const Job& job : jobs)
      append(redis_, {"EVAL", job.claim ? kClaimScript : kReleaseScript, "1", job.key, settings_.node_id, ttl});
    for (const Job& job : jobs) {
      Reply reply;
      if (!read(redis_, reply)) {
        disconnect("stopped answering");
        break;
      }
      if (!job.claim) continue;
      // An error reply, as from a failed script, is not an integer and counts as unchecked rather
      // than taken.
      const bool ok = reply.r->type == REDIS_REPLY_INTEGER;
      answers.emplace_back(job.request, !ok ? ClaimResult::Unavailable
                                            : reply.r->integer == 1 ? ClaimResult::Claimed : ClaimResult::Taken);
    }
  }
  // Whatever was not answered (Redis away or gone mid-way) is unchecked.
  for (const Job& job : jobs) {
    if (!job.claim) continue;
    bool answered = false;
    for (const auto& a : answers) answered = answered || a.first == job.request;
    if (!answered) answers.emplace_back(job.request, ClaimResult::Unavailable);
  }
  if (answers.empty()) return;
  std::lock_guard lock(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

bool RegionDirectory::heartbeat(const LocalState& state) {
  const std::string ttl = std::to_string(settings_.ttl_ms);
  const std::string rooms_key = key("rooms:" + settings_.node_id);
  const std::string record = node_record({settings_.node_id, settings_.host, settings_.port,
                                           static_cast<uint32_t>(state.rooms.size()), state.peers, state.load_pct,
                                           settings_.ws_host, settings_.ws_port});
  // One transaction, so that a reader never sees this node without its rooms.
  append(redis_, {"MULTI"});
  append(redis_, {"SET", key("node:" + settings_.node_id), record, "PX", ttl});
  append(redis_, {"SADD", key("nodes"), settings_.node_id});
  append(redis_, {"DEL", rooms_key});
  size_t commands = 4;
  if (!state.rooms.empty()) {
    Args hset{"HSET", rooms_key};
    for (const RoomRecord& r : state.rooms) {
      hset.push_back(room_key(r.game_version, r.name));
      hset.push_back(room_state(r));
    }
    append(redis_, hset);
    append(redis_, {"PEXPIRE", rooms_key, ttl});
    commands += 2;
  }
  append(redis_, {"EXEC"});
  ++commands;
  for (size_t i = 0; i < commands; ++i) {
    Reply reply;
    if (!read(redis_, reply)) {
      disconnect("stopped answering");
      return false;
    }
  }
  return true;
}

bool RegionDirectory::refresh_claims(const LocalState& state, const std::set<std::string>& released) {
  // Names are kept by their node while its room lives; if Redis lost them (a restart), they are
  // taken again, unless another node took one meanwhile (then both rooms live on, and it is logged).
  const std::string ttl = std::to_string(settings_.ttl_ms);
  std::vector<const RoomRecord*> sent;
  for (const RoomRecord& r : state.rooms) {
    const std::string name = name_key(r.game_version, r.name);
    if (released.count(name)) continue;
    append(redis_, {"EVAL", kClaimScript, "1", name, settings_.node_id, ttl});
    sent.push_back(&r);
  }
  for (const RoomRecord* r : sent) {
    Reply reply;
    if (!read(redis_, reply)) {
      disconnect("stopped answering");
      return false;
    }
    if (reply.r->type == REDIS_REPLY_INTEGER && reply.r->integer == 0)
      log_.warn("room '", room::log_safe(r->name), "' is also held by another node of the region");
  }
  return true;
}

void RegionDirectory::note_skipped(size_t records) {
  stats_.region_bad_records.add(records);
  // Once per spell, not once per refresh: a node of an older format keeps writing its records.
  if (records > 0 && !warned_bad_records_)
    log_.warn("region directory: skipped ", records, " records this node cannot read (cut short, or written by a ",
              "node of another version)");
  warned_bad_records_ = records > 0;
}

bool RegionDirectory::read_view() {
  auto view = std::make_shared<DirectoryView>();
  view->up = true;
  size_t skipped = 0;
  Reply members;
  append(redis_, {"SMEMBERS", key("nodes")});
  if (!read(redis_, members) || members.r->type != REDIS_REPLY_ARRAY) {
    disconnect("stopped answering");
    return false;
  }
  std::vector<std::string> ids;
  for (size_t i = 0; i < members.r->elements; ++i) ids.push_back(text_of(members.r->element[i]));
  if (!ids.empty()) {
    Args mget{"MGET"};
    for (const std::string& id : ids) mget.push_back(key("node:" + id));
    append(redis_, mget);
    Reply records;
    if (!read(redis_, records) || records.r->type != REDIS_REPLY_ARRAY || records.r->elements != ids.size()) {
      disconnect("stopped answering");
      return false;
    }
    std::vector<std::string> gone;
    for (size_t i = 0; i < ids.size(); ++i) {
      const redisReply* r = records.r->element[i];
      if (r->type != REDIS_REPLY_STRING) {
        gone.push_back(ids[i]);
        continue;
      }
      if (auto node = parse_node_record(ids[i], text_of(r))) view->nodes.push_back(std::move(*node));
      else ++skipped;
    }
    if (!gone.empty()) {
      // Their records expired: the node died or lost the directory. Its rooms went with the TTL.
      Args srem{"SREM", key("nodes")};
      srem.insert(srem.end(), gone.begin(), gone.end());
      append(redis_, srem);
    }
    size_t reads = 0;
    for (const NodeInfo& node : view->nodes) {
      if (node.id == settings_.node_id) continue;
      append(redis_, {"HGETALL", key("rooms:" + node.id)});
      ++reads;
    }
    if (!gone.empty()) {
      Reply ignored;
      if (!read(redis_, ignored)) {
        disconnect("stopped answering");
        return false;
      }
    }
    for (size_t n = 0; n < view->nodes.size() && reads > 0; ++n) {
      if (view->nodes[n].id == settings_.node_id) continue;
      --reads;
      Reply rooms;
      if (!read(redis_, rooms)) {
        disconnect("stopped answering");
        return false;
      }
      if (rooms.r->type != REDIS_REPLY_ARRAY) continue;
      for (size_t i = 0; i + 1 < rooms.r->elements; i += 2) {
        auto room = parse_room(text_of(rooms.r->element[i]), text_of(rooms.r->element[i + 1]));
        if (room) view->rooms.emplace_back(n, std::move(*room));
        else ++skipped;
      }
    }
  }
  note_skipped(skipped);
  stats_.region_nodes.set(view->nodes.size());
  stats_.region_rooms.set(view->rooms.size());
  std::lock_guard lock(mutex_);
  view_ = std::move(view);
  view_fresh_ = true;
  return true;
}

}  // namespace rf::relay
