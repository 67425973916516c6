// Where a region node sends a new room, from one view of the region.
#include "create_placement.h"

#include <gtest/gtest.h>

namespace rf::relay {
namespace {

NodeInfo node(uint32_t peers, uint32_t rooms = 0) {
  NodeInfo n;
  n.peers = peers;
  n.rooms = rooms;
  return n;
}

TEST(CreatePlacement, TheLighterDrawnNodeTakesTheRoomOnlyWhenClearlyLighter) {
  struct Case {
    const char* what;
    std::vector<NodeInfo> nodes;  // node 0 is this one
    std::vector<uint32_t> extra;
    size_t first, second;
    std::optional<size_t> expected;
  };
  const std::vector<Case> cases = {
      {"equal loads", {node(4000), node(4000)}, {0, 0}, 0, 1, std::nullopt},
      {"half as busy", {node(4000), node(2000)}, {0, 0}, 0, 1, 1},
      {"within a quarter of this node's load", {node(4000), node(3100)}, {0, 0}, 0, 1, std::nullopt},
      {"small loads need the absolute margin", {node(20), node(8)}, {0, 0}, 1, 0, std::nullopt},
      {"the lighter of the two drawn", {node(4000), node(3000), node(1000)}, {0, 0, 0}, 1, 2, 2},
      {"both draws are this node", {node(4000), node(0)}, {0, 0}, 0, 0, std::nullopt},
      // 300 rooms of 8 still filling weigh 2,400 players, though only 300 have arrived.
      {"a node whose rooms are still filling", {node(1000), node(300, 300)}, {0, 0}, 0, 1, std::nullopt},
      {"this node's rooms still filling", {node(300, 300), node(1000)}, {0, 0}, 0, 1, 1},
      {"what was sent since the view counts", {node(4000), node(2000)}, {0, 1800}, 0, 1, std::nullopt},
      {"an index outside the view", {node(4000), node(0)}, {0, 0}, 0, 5, std::nullopt},
      {"extras that do not match the view", {node(4000), node(0)}, {0}, 0, 1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pick_create_node(c.nodes, c.extra, 0, c.first, c.second, 8, RegionSettings{}), c.expected) << c.what;
}

// Three busy entry nodes see one empty node in the same view and each sends it rooms until its own
// count says the gap is filled. Together they must not bury it under three times the gap.
TEST(CreatePlacement, EntryNodesSharingOneViewFillAGapWithoutBuryingIt) {
  const std::vector<NodeInfo> view = {node(4000), node(4000), node(4000), node(0)};
  uint32_t sent = 0;
  for (size_t entry = 0; entry < 3; ++entry) {
    std::vector<uint32_t> extra(view.size(), 0);
    // Worst case: every draw offers the empty node.
    while (const auto to = pick_create_node(view, extra, entry, 3, entry, 8, RegionSettings{})) {
      extra[*to] += placed_weight(view.size(), 8);
      sent += 8;
    }
  }
  EXPECT_GT(sent, 3000u) << "the gap is filled";
  EXPECT_LT(sent, 4000u) << "but not overshot";
}

}  // namespace
}  // namespace rf::relay
