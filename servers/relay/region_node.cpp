#include "region_node.h"

#include <sodium.h>

#include <charconv>
#include <chrono>
#include <cstdio>

#include "connect_gate.h"
#include "create_placement.h"
#include "plain_text.h"

namespace rf::relay {
namespace {

// Wall-clock time, since a ticket's expiry is written on one node and compared on another, and
// steady clocks of two machines share no starting point.
uint64_t unix_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// "host:port" with a port of 1..65535.
bool split_host_port(const std::string& text, std::string& host, uint16_t& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data() + colon + 1, end, value);
  // Digits must run to the end of the text: "h:80x", "h:" and "h:70000" all fail. The outputs are
  // written only after this test, so a failure leaves them untouched.
  if (ec != std::errc() || at != end || value == 0 || value > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

RegionNode::RegionNode(const RegionSettings& settings, RelayStats& stats, RelayLog& log)
    : settings_(settings), stats_(stats), log_(log) {}

RegionNode::~RegionNode() {
  // The directory thread uses stats_ and log_ by reference, so both must outlive this object. The
  // pointer is null if start() failed or was not called.
  if (directory_) directory_->stop();
}

bool RegionNode::start(const std::string& bind, uint16_t bound_port, std::string& error, uint16_t ws_port,
                       const std::string& ws_public_address) {
  std::string redis_host, public_host;
  uint16_t redis_port = 0, public_port = 0;
  if (!split_host_port(settings_.redis, redis_host, redis_port)) {
    error = "--redis: expected HOST:PORT, got '" + settings_.redis + "'";
    return false;
  }
  const std::string address = settings_.public_address.empty() ? bind + ":" + std::to_string(bound_port)
                                                               : settings_.public_address;
  if (!split_host_port(address, public_host, public_port) || address.size() > 64) {
    error = "--public-address: expected HOST:PORT, got '" + address + "'";
    return false;
  }
  std::string ws_host;
  uint16_t ws_public_port = 0;
  if (ws_port != 0) {
    const std::string ws_address =
        ws_public_address.empty() ? public_host + ":" + std::to_string(ws_port) : ws_public_address;
    if (!split_host_port(ws_address, ws_host, ws_public_port) || ws_address.size() > 64) {
      error = "--ws-public-address: expected HOST:PORT, got '" + ws_address + "'";
      return false;
    }
  }
  if (!parse_secret(settings_.secret_hex, key_)) {
    error = "a region needs its shared secret: --region-secret-file FILE (32 hex digits)";
    return false;
  }
  if (sodium_init() < 0) {
    error = "libsodium failed to initialise";
    return false;
  }
  node_id_ = address;
  // Generated room names carry a tag of their node, so that two nodes never make the same one.
  uint32_t tag = 2166136261u;
  for (char c : node_id_) tag = (tag ^ static_cast<uint8_t>(c)) * 16777619u;
  char text[16];
  std::snprintf(text, sizeof text, "room-%06x-", tag & 0xFFFFFF);
  prefix_ = text;
  DirectorySettings d;
  d.redis_host = redis_host;
  d.redis_port = redis_port;
  d.region = settings_.region;
  d.node_id = node_id_;
  d.host = public_host;
  d.port = public_port;
  d.ws_host = ws_host;
  d.ws_port = ws_public_port;
  d.ttl_ms = settings_.node_ttl_ms;
  d.refresh_ms = settings_.refresh_ms;
  d.timeout_ms = settings_.redis_timeout_ms;
  d.max_queue = settings_.max_directory_queue;
  directory_ = std::make_unique<RegionDirectory>(d, stats_, log_);
  directory_->start();
  log_.status("node ", node_id_, " of region '", room::log_safe(settings_.region), "', directory at ", settings_.redis);
  return true;
}

void RegionNode::tick(RelayCore& core, uint64_t now_ms, uint32_t load_pct) {
  if (!directory_) return;
  std::vector<std::pair<uint64_t, ClaimResult>> ready;
  // Swapped out before the walk: if the core claims another name from inside on_name_claimed, an
  // immediate answer goes into the emptied answers_ and waits for the next tick, instead of
  // growing the list being iterated.
  ready.swap(answers_);
  directory_->take_answers(ready);
  for (const auto& [request, result] : ready) core.on_name_claimed(request, result);
  if (auto view = directory_->take_view()) {
    view_ = std::move(view);
    // Both counters are indexed like the view's vectors, so they are resized and zeroed with it;
    // old guesses would otherwise be charged to unrelated nodes and rooms.
    extra_peers_.assign(view_->nodes.size(), 0);
    extra_players_.assign(view_->rooms.size(), 0);
  }
  local_peers_ = static_cast<uint32_t>(core.peer_count());
  if (now_ms < next_publish_ms_) return;
  // Twice per refresh: with refresh_ms at 500 the state is handed over every 250 ms. The first
  // tick publishes at once, as next_publish_ms_ starts at 0.
  next_publish_ms_ = now_ms + settings_.refresh_ms / 2;
  directory_->publish({core.room_records(), local_peers_, load_pct});
}

std::optional<HandOver> RegionNode::hand_over(const NodeInfo& node, const TicketGrant& grant) {
  TicketNonce nonce;
  randombytes_buf(nonce.data(), nonce.size());
  // The ticket names the node, not the transport: it is good on either of the node's listeners.
  const bool ws = websocket_requester_;
  HandOver out{ws ? node.ws_host : node.host, ws ? node.ws_port : node.port,
               sign_ticket(grant, node.id, unix_ms() + settings_.ticket_ttl_ms, nonce, key_)};
  if (out.ticket.empty() || out.port == 0) return std::nullopt;
  return out;
}

std::optional<HandOver> RegionNode::place_random(const std::string& game_version, uint64_t) {
  if (!view_ || !view_->up) return std::nullopt;
  std::vector<size_t> open;
  for (size_t i = 0; i < view_->rooms.size(); ++i) {
    const auto& [node, room] = view_->rooms[i];
    if (room.game_version == game_version && room.open && room.visible &&
        room.players + extra_players_[i] < room.max_players && view_->nodes[node].id != node_id_ &&
        reachable(view_->nodes[node]))
      open.push_back(i);
  }
  if (open.empty()) return std::nullopt;
  const size_t pick = open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(random_)];
  const auto& [node, room] = view_->rooms[pick];
  // Counted at once, so that a burst of joins between two views does not overfill one room.
  ++extra_players_[pick];
  ++extra_peers_[node];
  TicketGrant grant;
  grant.kind = TicketGrant::Kind::JoinRoom;
  grant.game_version = game_version;
  grant.room = room.name;
  return hand_over(view_->nodes[node], grant);
}

std::optional<HandOver> RegionNode::place_named(const std::string& game_version, const std::string& name, uint64_t) {
  if (!view_ || !view_->up) return std::nullopt;
  for (size_t i = 0; i < view_->rooms.size(); ++i) {
    const auto& [node, room] = view_->rooms[i];
    if (room.game_version != game_version || room.name != name || view_->nodes[node].id == node_id_) continue;
    // A room on a node this client cannot reach is not offered; the client hears "not found" here.
    if (!reachable(view_->nodes[node])) return std::nullopt;
    // Closed or full: the node holding it says so itself, and the client hears it from there.
    ++extra_players_[i];
    ++extra_peers_[node];
    TicketGrant grant;
    grant.kind = TicketGrant::Kind::JoinRoom;
    grant.game_version = game_version;
    grant.room = name;
    return hand_over(view_->nodes[node], grant);
  }
  return std::nullopt;
}

std::optional<HandOver> RegionNode::place_create(const TicketGrant& wanted, uint64_t) {
  if (!view_ || !view_->up || view_->nodes.size() < 2) return std::nullopt;
  // Two nodes drawn at random, the less loaded one wins: every entry node decides from the same
  // view between two refreshes, and always taking the least loaded would send every create there.
  std::uniform_int_distribution<size_t> draw(0, view_->nodes.size() - 1);
  const size_t first = draw(random_);
  size_t second = draw(random_);
  if (second == first) second = (first + 1) % view_->nodes.size();
  const auto self = std::find_if(view_->nodes.begin(), view_->nodes.end(), [&](const NodeInfo& n) { return n.id == node_id_; });
  if (self == view_->nodes.end()) return std::nullopt;  // not yet in the directory: stay here
  const std::optional<size_t> best = pick_create_node(view_->nodes, extra_peers_, size_t(self - view_->nodes.begin()),
                                                      first, second, wanted.max_players, settings_);
  if (!best || !reachable(view_->nodes[*best])) return std::nullopt;
  extra_peers_[*best] += placed_weight(view_->nodes.size(), wanted.max_players);
  return hand_over(view_->nodes[*best], wanted);
}

bool RegionNode::remember(const TicketNonce& nonce, uint64_t expires_unix_ms, uint64_t now_unix_ms) {
  const std::string key(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  if (used_.count(key)) return false;
  // Expired nonces are swept only when the table is full, which keeps the usual redeem free of a
  // full scan.
  if (used_.size() >= settings_.max_used_tickets) std::erase_if(used_, [&](const auto& u) { return u.second <= now_unix_ms; });
  // Still full of live nonces: the new ticket is refused, because dropping a live one would let
  // its ticket be redeemed twice.
  if (used_.size() >= settings_.max_used_tickets) return false;
  used_.emplace(key, expires_unix_ms);
  return true;
}

std::optional<TicketGrant> RegionNode::redeem(room::ByteView ticket, uint64_t, std::string& why) {
  OpenedTicket opened;
  const uint64_t now = unix_ms();
  const TicketCheck check = open_ticket(ticket, key_, node_id_, now, opened);
  // Checked before remember(), so tickets that fail take up no place in used_.
  if (check != TicketCheck::Valid) {
    why = ticket_check_text(check);
    return std::nullopt;
  }
  // The nonce is remembered until the ticket would have expired anyway.
  if (!remember(opened.nonce, opened.expires_unix_ms, now)) {
    why = "ticket already used";
    return std::nullopt;
  }
  return opened.grant;
}

void RegionNode::claim_name(uint64_t request, const std::string& game_version, const std::string& name) {
  // The tests run left to right, so a claim is queued only while the view is up. Both failures
  // answer through answers_, reaching the core on the next tick rather than inside this call; only
  // a full queue is counted as dropped.
  if (!directory_ || !view_ || !view_->up || !directory_->claim(request, game_version, name)) {
    if (directory_ && view_ && view_->up) stats_.region_directory_dropped.add();
    answers_.emplace_back(request, ClaimResult::Unavailable);
  }
}

void RegionNode::release_name(const std::string& game_version, const std::string& name) {
  if (directory_) directory_->release(game_version, name);
}

}  // namespace rf::relay
