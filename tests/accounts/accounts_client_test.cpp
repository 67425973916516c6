// The game's account client (libcurl, driven a step per frame) against the real service, and
// against a service that never answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "accounts_fixture.h"
#include "platform/backend/http_account_service.h"

namespace rf::test {
namespace {

using backend::HttpAccountService;

struct Outcome {
  bool done = false, ok = false;
  std::string error;
  backend::Completion note() {
    return [this](bool o, const std::string& e) {
      done = true;
      ok = o;
      error = e;
    };
  }
  backend::Reply reply() {
    return [this](const backend::CallResult& r) {
      done = true;
      ok = r.ok;
      error = r.error;
    };
  }
};

// Frames until the call ends (bounded); returns how many frames it took.
int frames_until(HttpAccountService& client, const Outcome& outcome, int max_frames = 2000) {
  int frames = 0;
  // The default limit of 2000 frames, 2 ms apart, is at least 4 seconds. When it runs out, done is
  // still false and it is the caller's checks that fail.
  while (!outcome.done && frames < max_frames) {
    client.deliver_completions();
    ++frames;
    if (!outcome.done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return frames;
}

class AccountsClient : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Stores, AccountsClient, store_kinds(), store_name);

TEST_P(AccountsClient, RegistersLogsInAndUpdatesTheLocalUser) {
  ServerThread s(test_settings(temp_db("client")));
  HttpAccountService client({.url = "http://127.0.0.1:" + std::to_string(s.port()) + "/"});
  EXPECT_TRUE(client.initialised());
  EXPECT_EQ(backend::presence_name(client.local_user().presence), "Offline");

  Outcome reg;
  client.register_user("mia", "password-m", "mia@example.org", reg.reply());
  EXPECT_FALSE(reg.done) << "nothing completes outside deliver_completions";
  frames_until(client, reg);
  ASSERT_TRUE(reg.ok) << reg.error;

  Outcome taken;
  client.register_user("mia", "password-m", "mia@example.org", taken.reply());
  frames_until(client, taken);
  EXPECT_FALSE(taken.ok);
  EXPECT_EQ(taken.error, "that user name is taken");

  Outcome early;
  client.update_user(early.note());
  frames_until(client, early);
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.error, HttpAccountService::kNotLoggedIn);

  Outcome bad;
  client.log_in("mia", "wrong-password", bad.reply());
  frames_until(client, bad);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "user name or password is wrong");
  EXPECT_EQ(backend::presence_name(client.local_user().presence), "Offline");

  Outcome login;
  client.log_in("mia", "password-m", login.reply());
  frames_until(client, login);
  ASSERT_TRUE(login.ok) << login.error;
  backend::LocalUser& user = client.local_user();
  EXPECT_EQ(backend::presence_name(user.presence), "Playing");
  EXPECT_EQ(user.user_name, "mia");
  EXPECT_FALSE(user.id.empty());
  EXPECT_TRUE(user.custom_data.empty());

  user.custom_data["gold"] = 700;
  user.custom_data["hero7"] = 1;
  Outcome update;
  client.update_user(update.note());
  frames_until(client, update);
  ASSERT_TRUE(update.ok) << update.error;

  // A fresh client (another run of the game) reads the data back at login.
  HttpAccountService other({.url = "http://127.0.0.1:" + std::to_string(s.port())});
  Outcome again;
  other.log_in("mia", "password-m", again.reply());
  frames_until(other, again);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(other.local_user().custom_data, (backend::CustomData{{"gold", 700}, {"hero7", 1}}));

  Outcome reset;
  client.reset_password("mia", reset.reply());
  frames_until(client, reset);
  EXPECT_TRUE(reset.ok) << reset.error;

  Outcome out;
  client.log_out(out.note());
  EXPECT_EQ(backend::presence_name(client.local_user().presence), "Offline");
  frames_until(client, out);
  EXPECT_TRUE(out.ok) << out.error;
}

TEST(AccountsClientTimeout, AServiceThatNeverAnswersEndsTheCallAfterTheTimeout) {
  // A listening socket nobody serves: connects succeed, no answer ever comes.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  HttpAccountService client({.url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), .timeout_ms = 300});
  Outcome login;
  client.log_in("nina", "password-n", login.reply());
  const auto began = std::chrono::steady_clock::now();
  const int frames = frames_until(client, login);
  const auto took = std::chrono::steady_clock::now() - began;
  ::close(fd);
  ASSERT_TRUE(login.done);
  EXPECT_FALSE(login.ok);
  EXPECT_EQ(login.error, HttpAccountService::kTimedOut);
  EXPECT_GE(took, std::chrono::milliseconds(290));
  EXPECT_GT(frames, 10) << "the frames went on while the call waited";
  EXPECT_EQ(client.in_flight(), 0u);

  HttpAccountService nowhere({.url = ""});
  EXPECT_FALSE(nowhere.initialised());
  Outcome refused;
  nowhere.log_in("a", "b", refused.reply());
  nowhere.deliver_completions();
  EXPECT_EQ(refused.error, HttpAccountService::kNotInitialised);
}

}  // namespace
}  // namespace rf::test
