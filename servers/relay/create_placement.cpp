/*
 * Compares nodes by load in places and hands a room over only when the gap is wide enough; bad
 * indexes keep it here.
 */
#include "create_placement.h"

#include <algorithm>

namespace rf::relay {

std::optional<size_t> pick_create_node(const std::vector<NodeInfo>& nodes, const std::vector<uint32_t>& extra,
                                       size_t here, size_t first, size_t second, uint32_t max_players,
                                       const RegionSettings& settings) {
  if (here >= nodes.size() || first >= nodes.size() || second >= nodes.size() || extra.size() != nodes.size())
    return std::nullopt;
  auto load = [&](size_t i) -> uint64_t {
    return std::max<uint64_t>(nodes[i].peers, uint64_t(nodes[i].rooms) * max_players) + extra[i];
  };
  const size_t best = load(first) <= load(second) ? first : second;
  const uint64_t local = load(here);
  // With a margin of 50 and 20 percent, a local load of 400 needs a gap of 80, so the other node
  // may carry 320 at most.
  const uint64_t needed = std::max<uint64_t>(settings.hand_over_margin, local * settings.hand_over_margin_pct / 100);
  if (best == here || load(best) + needed > local) return std::nullopt;
  return best;
}

uint32_t placed_weight(size_t node_count, uint32_t max_players) {
  // Four nodes and 8 players weigh 24; fewer than two nodes count as two.
  return max_players * static_cast<uint32_t>(std::max<size_t>(node_count, 2) - 1);
}

}  // namespace rf::relay
