#pragma once
// Where a region node sends a new room: of two nodes drawn at random, the less loaded, if it is
// clearly less loaded than this one; otherwise the room stays here.
//
// A node's load is its players or, while its rooms are still filling, its rooms' places (right after
// a burst of creates the players have not arrived yet), counted as rooms like the one being made,
// plus what this node placed on it since the view. Every node is judged from the same view, this one
// included: the others take players and creates between two views just as this one does, and
// counting only this node's own would make every node look the busiest and send its creates away.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "region_directory.h"
#include "region_settings.h"

namespace rf::relay {

// `extra`: per node of `nodes`, places this node has sent there since the view. `here`, `first` and
// `second` index `nodes`. The margin is `settings.hand_over_margin` players and
// `settings.hand_over_margin_pct` of this node's load. Returns the node to send the room to, or
// nullopt to keep it.
std::optional<size_t> pick_create_node(const std::vector<NodeInfo>& nodes, const std::vector<uint32_t>& extra,
                                       size_t here, size_t first, size_t second, uint32_t max_players,
                                       const RegionSettings& settings);

// What to add to `extra` for a room sent to another node: every entry node sees the same view and
// may send its creates to the same light node, so this one counts for all of them, and together they
// fill the gap the view shows rather than overshoot it.
uint32_t placed_weight(size_t node_count, uint32_t max_players);

}  // namespace rf::relay
