// The game's account client keeping a session across runs, against the real service on loopback:
// the refresh token in its owner-only file, renewed with rotation by the next client on the same
// profile folder, forgotten and revoked at log-out, kept while the service does not answer, and
// one renewal when an authorised call meets 401.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "accounts_fixture.h"
#include "platform/backend/http_account_service.h"
#include "platform/backend/session_file.h"
#include "tests/support/free_port.h"

namespace rf::test {
namespace {

namespace fs = std::filesystem;
using backend::CallResult;
using backend::HttpAccountService;

struct Outcome {
  bool done = false;
  CallResult result;
  backend::Reply reply() {
    return [this](const CallResult& r) {
      done = true;
      result = r;
    };
  }
  backend::Completion note() {
    return [this](bool ok, const std::string& error) {
      done = true;
      result.ok = ok;
      result.error = error;
    };
  }
};

void run_until(HttpAccountService& client, const Outcome& outcome) {
  for (int frames = 0; !outcome.done && frames < 3000; ++frames) {
    client.deliver_completions();
    if (!outcome.done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(outcome.done) << "the call never ended";
}

fs::path profile_folder(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("session-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p);
  std::string s;
  std::getline(in, s);
  return s;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class Sessions : public ::testing::Test {
 protected:
  explicit Sessions(uint32_t session_ttl_s = 86400)
      : server(settings(session_ttl_s)), folder(profile_folder(::testing::UnitTest::GetInstance()->current_test_info()->name())),
        file(folder / "account_session") {
    EXPECT_EQ(server.enrol("mia", "password-m").status, 201);
  }
  static accounts::ServerSettings settings(uint32_t session_ttl_s) {
    accounts::ServerSettings s = test_settings(temp_db("sessions-" + std::to_string(session_ttl_s)));
    s.api.session_ttl_s = session_ttl_s;
    return s;
  }
  std::unique_ptr<HttpAccountService> client(uint16_t port = 0) {
    return std::make_unique<HttpAccountService>(backend::HttpAccountSettings{
        .url = "http://127.0.0.1:" + std::to_string(port ? port : server.port()), .session_file = file.string()});
  }
  void log_in(HttpAccountService& c) {
    Outcome login;
    c.log_in("mia", "password-m", login.reply());
    run_until(c, login);
    ASSERT_TRUE(login.result.ok) << login.result.error;
  }

  ServerThread server;
  fs::path folder, file;
};

TEST_F(Sessions, TheNextRunOnTheProfileResumesTheLoginAndTheTokenRotates) {
  auto first = client();
  EXPECT_FALSE(first->has_saved_session());
  log_in(*first);
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(mode_of(file), 0600u);
  const std::string kept = file_text(file);
  ASSERT_TRUE(backend::SessionFile::usable_token(kept));
  first->local_user().custom_data = {{"gold", 1234}};
  Outcome update;
  first->update_user(update.note());
  run_until(*first, update);
  ASSERT_TRUE(update.result.ok) << update.result.error;
  EXPECT_EQ(first->stored_data(), (backend::CustomData{{"gold", 1234}}));
  first.reset();  // the run ends

  for (int run = 2; run <= 3; ++run) {
    SCOPED_TRACE(run);
    auto next = client();
    ASSERT_TRUE(next->has_saved_session());
    Outcome resume;
    next->resume_session(resume.reply());
    run_until(*next, resume);
    ASSERT_TRUE(resume.result.ok) << resume.result.error;
    EXPECT_EQ(backend::presence_name(next->local_user().presence), "Playing");
    EXPECT_EQ(next->local_user().user_name, "mia");
    EXPECT_EQ(next->local_user().custom_data, (backend::CustomData{{"gold", 1234}}));
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_NE(file_text(file), kept) << "renewing stores the new token";
  }
  // The first token was spent at the first renewal: presented again, the service ends the whole login.
  EXPECT_EQ(server.call("POST", "/v1/session/refresh", nlohmann::json{{"refresh", kept}}.dump()).status, 401);
  auto after_theft = client();
  Outcome refused;
  after_theft->resume_session(refused.reply());
  run_until(*after_theft, refused);
  EXPECT_FALSE(refused.result.ok);
  EXPECT_EQ(refused.result.code, "invalid_refresh");
  EXPECT_FALSE(fs::exists(file)) << "a refused token is not kept for the next run";
  EXPECT_FALSE(after_theft->has_saved_session());
}

TEST_F(Sessions, LogOutForgetsTheTokenAndTheServiceRefusesItAfter) {
  auto c = client();
  log_in(*c);
  const std::string kept = file_text(file);
  Outcome out;
  c->log_out(out.note());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(c->has_saved_session());
  run_until(*c, out);
  EXPECT_TRUE(out.result.ok) << out.result.error;
  const HttpResult again = server.call("POST", "/v1/session/refresh", nlohmann::json{{"refresh", kept}}.dump());
  EXPECT_EQ(again.status, 401);
  EXPECT_EQ(again.error(), "invalid_refresh");
}

TEST_F(Sessions, AServiceThatDoesNotAnswerKeepsTheTokenForLater) {
  log_in(*client());
  const std::string kept = file_text(file);
  auto away = client(free_loopback_port(SOCK_STREAM));
  Outcome resume;
  away->resume_session(resume.reply());
  run_until(*away, resume);
  EXPECT_FALSE(resume.result.ok);
  EXPECT_TRUE(backend::transient(resume.result)) << resume.result.code;
  EXPECT_EQ(file_text(file), kept);
  EXPECT_TRUE(away->has_saved_session());
  EXPECT_EQ(backend::presence_name(away->local_user().presence), "Offline");
  // Back again: the same kept token still works.
  auto back = client();
  Outcome later;
  back->resume_session(later.reply());
  run_until(*back, later);
  EXPECT_TRUE(later.result.ok) << later.result.error;
}

// The file of the token: owner-only, never through a link, never over anything but a regular file.
TEST(SessionFile, OwnerOnlyAndNeverThroughALink) {
  const fs::path dir = profile_folder("file");
  const fs::path path = dir / "account_session";
  const backend::SessionFile file(path.string());
  std::string error;
  ASSERT_TRUE(file.write("token-1", error)) << error;
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(file.read(error).value_or(""), "token-1");

  // A copy left readable by others is closed off when read.
  fs::permissions(path, fs::perms(0644));
  EXPECT_EQ(file.read(error).value_or(""), "token-1");
  EXPECT_EQ(mode_of(path), 0600u);

  // A link in its place: not read, not written through, and what it points at stays as it was.
  const fs::path elsewhere = dir / "elsewhere";
  { std::ofstream(elsewhere) << "precious"; }
  fs::remove(path);
  fs::create_symlink(elsewhere, path);
  error.clear();
  EXPECT_FALSE(file.read(error).has_value());
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(file.write("token-2", error));
  EXPECT_EQ(file_text(elsewhere), "precious");
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_TRUE(file.remove(error));
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(file_text(elsewhere), "precious");

  // Something that is not a token, and a folder in its place.
  { std::ofstream(path) << "has spaces in it"; }
  EXPECT_FALSE(file.read(error).has_value());
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_FALSE(file.write("token-3", error));
  EXPECT_FALSE(file.remove(error));
  // No temporary file is left behind by the refused writes.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir)) entries += entry.path().filename() != "elsewhere";
  EXPECT_EQ(entries, 1);
}

class ShortSessions : public Sessions {
 protected:
  ShortSessions() : Sessions(2) {}
};

TEST_F(ShortSessions, An401RenewsTheSessionOnceAndTheCallsGoThrough) {
  auto c = client();
  log_in(*c);
  // Wait (bounded) until the service has let the two-second session lapse.
  HttpResult me;
  const std::string name_token = [&] {
    const HttpResult r = server.call("POST", "/v1/login", R"({"username":"mia","password":"password-m"})");
    return r.json()["token"].get<std::string>();
  }();
  for (int i = 0; i < 600 && (me = server.call("GET", "/v1/me", "", name_token)).status != 401; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(me.status, 401);
  ASSERT_EQ(c->renewals(), 0u);
  // Two updates at once: both are refused, one renewal serves both, both are sent again.
  c->local_user().custom_data = {{"gold", 5}};
  Outcome a, b;
  c->update_user(a.note());
  c->update_user(b.note());
  run_until(*c, a);
  run_until(*c, b);
  EXPECT_TRUE(a.result.ok) << a.result.error;
  EXPECT_TRUE(b.result.ok) << b.result.error;
  EXPECT_EQ(c->renewals(), 1u);
  EXPECT_EQ(backend::presence_name(c->local_user().presence), "Playing");
  EXPECT_EQ(c->stored_data(), (backend::CustomData{{"gold", 5}}));
}

}  // namespace
}  // namespace rf::test
