// A writer killed with SIGKILL in the middle of a burst loses no write it acknowledged, and the
// file it leaves always opens.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "sqlite_preference_store.h"
#include "temp_folder.h"

namespace rf {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr int kMaxAcksBeforeKill = 150;
constexpr int kAckTimeoutMs = 60'000;  // generous: one durable write on a loaded machine

std::string key_of(int i) { return "k" + std::to_string(i); }
std::string text_of(int i) { return "value " + std::to_string(i) + std::string(static_cast<size_t>(i % 300), '.'); }

// Write i: every fifth overwrites one shared key, every fourth is a string, the rest integers.
bool write_one(PreferenceStore& store, int i) {
  if (i % 5 == 4) return store.set_int("last", i);
  if (i % 4 == 3) return store.set_string(key_of(i), text_of(i));
  return store.set_int(key_of(i), i);
}

// The child: writes from `first` on and reports each write on the pipe once set_* returned.
[[noreturn]] void write_until_killed(const fs::path& folder, int first, int ack_fd) {
  SqliteOpenResult opened = SqlitePreferenceStore::open(folder);
  if (!opened.store) _exit(2);
  for (int i = first; i < first + 1'000'000; ++i) {
    if (!write_one(*opened.store, i)) _exit(3);
    if (write(ack_fd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(4);
  }
  _exit(0);
}

bool read_ack(int fd, int& value) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, kAckTimeoutMs) <= 0) return false;
  return read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

struct Round {
  std::vector<int> acked;
  int status = 0;
  bool timed_out = false;
};

// Forks a writer, kills it after `acks_before_kill` acknowledgements plus a little jitter, and
// collects every acknowledgement it managed to send.
Round run_round(const fs::path& folder, int first, int acks_before_kill, int jitter_us) {
  Round round;
  int fds[2];
  if (pipe(fds) != 0) return round;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    write_until_killed(folder, first, fds[1]);
  }
  close(fds[1]);
  int value = 0;
  while (static_cast<int>(round.acked.size()) < acks_before_kill && read_ack(fds[0], value))
    round.acked.push_back(value);
  round.timed_out = static_cast<int>(round.acked.size()) < acks_before_kill;
  std::this_thread::sleep_for(std::chrono::microseconds(jitter_us));  // lands the kill mid-write
  kill(child, SIGKILL);
  while (read_ack(fds[0], value)) round.acked.push_back(value);  // acks already in the pipe
  close(fds[0]);
  waitpid(child, &round.status, 0);
  return round;
}

void expect_acknowledged(const PreferenceStore& store, const std::vector<int>& acked) {
  int last_shared = -1;
  for (int i : acked) {
    if (i % 5 == 4)
      last_shared = i;
    else if (i % 4 == 3)
      EXPECT_EQ(store.get_string(key_of(i)), text_of(i)) << "acknowledged write " << i << " lost";
    else
      EXPECT_EQ(store.get_int(key_of(i)), i) << "acknowledged write " << i << " lost";
  }
  // The shared key may hold a later, unacknowledged write, never an earlier one.
  if (last_shared >= 0) {
    EXPECT_GE(store.get_int("last"), last_shared);
  }
}

TEST(SqliteKill, AcknowledgedWritesSurviveSigkillAndTheFileOpens) {
  test::TempFolder temp;
  const fs::path folder = temp.path() / "profile";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<int> all_acked;
  int next = 0;
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    const int acks = std::uniform_int_distribution<int>(1, kMaxAcksBeforeKill)(random);
    const int jitter = std::uniform_int_distribution<int>(0, 3000)(random);
    const Round round = run_round(folder, next, acks, jitter);
    ASSERT_FALSE(round.timed_out) << "writer stopped acknowledging";
    ASSERT_TRUE(WIFSIGNALED(round.status) && WTERMSIG(round.status) == SIGKILL)
        << "writer ended on its own with status " << round.status;
    all_acked.insert(all_acked.end(), round.acked.begin(), round.acked.end());
    // The write in flight may or may not have landed: the next round starts past it.
    next = all_acked.empty() ? next + 2 : all_acked.back() + 2;

    SqliteOpenResult opened = SqlitePreferenceStore::open(folder);
    ASSERT_TRUE(opened.store) << opened.error;
    ASSERT_TRUE(opened.moved_aside.empty());
    expect_acknowledged(*opened.store, all_acked);
  }
}

}  // namespace
}  // namespace rf
