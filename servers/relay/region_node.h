#pragma once
// This relay as one node of a region: the RegionLink the room logic asks, answered from the latest
// view of the region's directory (RegionDirectory, its own thread), and the hand-over tickets signed
// and checked with the region's shared secret. Runs on the service thread; tick() once a loop turn.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "hand_over_ticket.h"
#include "region_directory.h"
#include "region_link.h"
#include "region_settings.h"
#include "relay_core.h"

namespace rf::relay {


class RegionNode final : public RegionLink {
 public:
  RegionNode(const RegionSettings& settings, RelayStats& stats, RelayLog& log);
  ~RegionNode() override;

  // Checks the settings (`bound_port`: the port the relay really listens on; `ws_port` its
  // WebSocket listener's, 0 for none) and starts the directory thread; false with `error` set.
  [[nodiscard]] bool start(const std::string& bind, uint16_t bound_port, std::string& error, uint16_t ws_port = 0,
                           const std::string& ws_public_address = {});
  // Whether the message being handled came over WebSocket: such a client is handed over to
  // another node's WebSocket address, and only to a node that has one.
  void set_websocket_requester(bool websocket) { websocket_requester_ = websocket; }
  // Hands the claims' answers to the core, takes a new view, publishes this node's state.
  void tick(RelayCore& core, uint64_t now_ms, uint32_t load_pct);
  const std::string& node_id() const { return node_id_; }

  std::optional<HandOver> place_random(const std::string& game_version, uint64_t now_ms) override;
  std::optional<HandOver> place_named(const std::string& game_version, const std::string& name,
                                      uint64_t now_ms) override;
  std::optional<HandOver> place_create(const TicketGrant& wanted, uint64_t now_ms) override;
  std::optional<TicketGrant> redeem(room::ByteView ticket, uint64_t now_ms, std::string& why) override;
  void claim_name(uint64_t request, const std::string& game_version, const std::string& name) override;
  void release_name(const std::string& game_version, const std::string& name) override;
  std::string name_prefix() const override { return prefix_; }

 private:
  std::optional<HandOver> hand_over(const NodeInfo& node, const TicketGrant& grant);
  // The requester can reach the node on its own transport.
  bool reachable(const NodeInfo& node) const { return !websocket_requester_ || node.ws_port != 0; }
  [[nodiscard]] bool remember(const TicketNonce& nonce, uint64_t expires_unix_ms, uint64_t now_unix_ms);

  RegionSettings settings_;
  RelayStats& stats_;
  RelayLog& log_;
  std::string node_id_, prefix_;
  TicketKey key_{};
  std::unique_ptr<RegionDirectory> directory_;
  std::shared_ptr<const DirectoryView> view_;
  std::vector<uint32_t> extra_peers_;  // per view node: places of rooms put there since the view came
  std::vector<uint32_t> extra_players_;  // per view room: likewise
  std::vector<std::pair<uint64_t, ClaimResult>> answers_;
  std::unordered_map<std::string, uint64_t> used_;  // nonce → expiry (Unix ms)
  uint64_t next_publish_ms_ = 0;
  uint32_t local_peers_ = 0;
  bool websocket_requester_ = false;
  std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace rf::relay
