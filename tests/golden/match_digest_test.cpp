// The golden match: a seeded offline match, driven by the autopilot, whose whole simulated state
// is hashed once a second and compared with the digests recorded in match_digest.txt. A change
// meant to alter play re-records them with scripts/record-golden (which runs this test with
// RINGFIRE_RECORD_GOLDEN=1).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/autopilot.h"
#include "arena/Player_Control.h"
#include "arena/UI_Hero.h"
#include "tests/arena/arena_fixture.h"
#include "tests/golden/state_digest.h"

namespace rf::test {
namespace {

constexpr uint64_t kSeed = 5;
constexpr int kSeconds = 60;
constexpr int kFps = 60;
constexpr float kQuantum = 0;          // exact float bits: the normal and the sanitized builds agree

struct Match {
  std::vector<uint64_t> digests;  // after each whole second
  size_t most_bullets = 0;  // in flight at once, sampled every frame
  size_t most_heroes = 0;
  int score = 0;  // the avatar's highest, sampled every second: a point a box (the match may be won and left)
};

Match play(uint64_t seed, int seconds) {
  Engine e(arena_config(PlatformKind::desktop, seed));
  set_up_engine(e);
  e.module<room::RoomClient>()->set_offline_mode(true);
  EXPECT_TRUE(e.load_scene_now("room_game"));
  app::Autopilot pilot(seed);
  const StateDigest digest = arena_state_digest(kQuantum);
  Match m;
  for (int f = 1; f <= seconds * kFps; ++f) {
    pilot.before_frame(e);
    e.frame();
    m.most_bullets = std::max(m.most_bullets, e.count_with_tag(ScrAmm::kTag));
    m.most_heroes = std::max(m.most_heroes, e.count_with_tag(Hero_Control::kTag));
    if (f % kFps != 0) continue;
    m.digests.push_back(digest.of(e));
    if (const UI_Hero* hud = UI_Hero::In(e); hud && hud->player) m.score = std::max(m.score, hud->player->player_score);
  }
  return m;
}

std::string hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

void record(const std::vector<uint64_t>& digests) {
  std::ofstream out(RINGFIRE_GOLDEN_DIGEST, std::ios::trunc);
  out << "# The golden match (seed " << kSeed << ", " << kSeconds << " s offline, autopilot): one state digest a second.\n"
      << "# Re-record after a change meant to alter play: scripts/record-golden\n";
  for (size_t i = 0; i < digests.size(); ++i) out << (i + 1) << ' ' << hex(digests[i]) << '\n';
  ASSERT_TRUE(out.good()) << "cannot write " << RINGFIRE_GOLDEN_DIGEST;
}

// The recorded digests by second; empty when the file is missing.
std::vector<std::string> recorded() {
  std::ifstream in(RINGFIRE_GOLDEN_DIGEST);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    size_t second = 0;
    std::string digest;
    if (!(fields >> second >> digest) || second != out.size() + 1) {
      ADD_FAILURE() << RINGFIRE_GOLDEN_DIGEST << ": bad line \"" << line << "\"";
      return {};
    }
    out.push_back(digest);
  }
  return out;
}

TEST(GoldenMatch, OneSeedPlaysTheRecordedMatch) {
  const Match m = play(kSeed, kSeconds);
  // The match must exercise what the digest covers.
  EXPECT_GT(m.most_heroes, 0u);
  EXPECT_GT(m.most_bullets, 0u);
  EXPECT_GT(m.score, 0);
  ASSERT_EQ(m.digests.size(), static_cast<size_t>(kSeconds));

  if (const char* r = std::getenv("RINGFIRE_RECORD_GOLDEN"); r && std::string(r) == "1") {
    record(m.digests);
    std::printf("recorded %zu digests into %s\n", m.digests.size(), RINGFIRE_GOLDEN_DIGEST);
    return;
  }
  const std::vector<std::string> want = recorded();
  ASSERT_EQ(want.size(), m.digests.size())
      << RINGFIRE_GOLDEN_DIGEST << " holds " << want.size() << " seconds; record it with scripts/record-golden";
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(want[i], hex(m.digests[i]))
        << "the match first differs from the recorded one at second " << (i + 1)
        << "; if the change is meant to alter play, re-record with scripts/record-golden";
}

}  // namespace
}  // namespace rf::test
