// The flush pacer's control law: how long outgoing frames wait after an interval of a given CPU use.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "flush_pacer.h"

namespace rf::relay {
namespace {

TEST(FlushPacer, EachIntervalMovesTheWaitByAQuarterWithinItsBounds) {
  constexpr double kTarget = 0.5;
  const struct {
    const char* what;
    uint32_t wait;
    double cpu;
    uint32_t max;
    uint32_t next;
  } cases[] = {
      {"idle stays at no wait", 0, 0.0, 40, 0},
      {"busy from no wait takes the least step", 0, 0.9, 40, 1},
      {"a quarter of a small wait rounds up to 1 ms", 3, 0.9, 40, 4},
      {"grows by a quarter", 20, 0.9, 40, 25},
      {"stops at the maximum", 36, 0.9, 40, 40},
      {"holds at the maximum", 40, 1.0, 40, 40},
      {"a maximum of 0 never waits", 0, 1.0, 0, 0},
      {"just above the target grows", 8, 0.5001, 40, 10},
      {"at the target holds", 8, 0.5, 40, 8},
      {"between 0.8 x target and the target holds", 8, 0.41, 40, 8},
      {"at 0.8 x target holds", 8, 0.4, 40, 8},
      {"below 0.8 x target shrinks by a quarter", 40, 0.39, 40, 30},
      {"a quarter of a small wait shrinks by 1 ms", 3, 0.1, 40, 2},
      {"shrinks to no wait, never below", 1, 0.0, 40, 0},
      {"an unmeasured interval holds", 12, std::nan(""), 40, 12},
  };
  for (const auto& c : cases) EXPECT_EQ(next_flush_wait_ms(c.wait, c.cpu, kTarget, c.max), c.next) << c.what;
}

TEST(FlushPacer, WithoutATargetTheWaitStaysAtTheMaximum) {
  FlushPacer pacer(40, 0);
  EXPECT_EQ(pacer.wait_ms(), 40u);
  for (const double cpu : {0.0, 0.5, 1.0}) {
    pacer.observe(cpu);
    EXPECT_EQ(pacer.wait_ms(), 40u) << cpu;
  }
}

TEST(FlushPacer, LoadWalksTheWaitUpToTheMaximumAndIdleBackToNone) {
  FlushPacer pacer(40, 50);
  EXPECT_EQ(pacer.wait_ms(), 0u) << "an idle relay sends at once";
  std::vector<uint32_t> up, down;
  for (int i = 0; i < 40 && pacer.wait_ms() < 40; ++i) {
    pacer.observe(0.9);
    up.push_back(pacer.wait_ms());
  }
  EXPECT_EQ(up, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 15, 18, 22, 27, 33, 40}));
  for (int i = 0; i < 40 && pacer.wait_ms() > 0; ++i) {
    pacer.observe(0.1);
    down.push_back(pacer.wait_ms());
  }
  EXPECT_EQ(down, (std::vector<uint32_t>{30, 23, 18, 14, 11, 9, 7, 6, 5, 4, 3, 2, 1, 0}));
}

}  // namespace
}  // namespace rf::relay
