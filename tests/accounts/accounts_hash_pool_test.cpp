// The hashing pool's full queue, through the real pool and HTTP: past it a hashing request is
// answered 503 busy with Retry-After at once, and nothing is lost: what was queued completes, and
// the refused login neither counts as a failure nor keeps the account out later.
#include <atomic>
#include <future>

#include "tests/support/wait_until.h"
#include "accounts_fixture.h"
#include "accounts_inproc.h"
#include "hash_pool.h"
#include "http_server.h"

namespace rf::test {
namespace {

using nlohmann::json;

// The service's parts on one io thread: one hashing thread and room for two waiting jobs.
struct Rig {
  boost::asio::io_context io{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work = boost::asio::make_work_guard(io);
  accounts::SqliteAccountStore store{":memory:", 0};
  accounts::ApiStats stats;
  accounts::HashPool pool{io, 1, 2};
  accounts::AccountApi api;
  accounts::HttpServer server;
  std::thread thread;

  explicit Rig(accounts::ApiSettings settings)
      : api(settings, store, pool, stats),
        server(io, {}, [this](const accounts::ApiRequest& r, accounts::Reply send) {
          api.handle(r, [this, send](accounts::ApiResponse response) {
            store.commit();
            send(std::move(response));
          });
        }) {
    std::string error;
    EXPECT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
    thread = std::thread([this] { io.run(); });
  }
  ~Rig() {
    work.reset();
    boost::asio::post(io, [this] { server.close(); io.stop(); });
    thread.join();
  }
  HttpResult post(const std::string& path, const json& body) const { return http(server.port(), "POST", path, body.dump()); }
};

TEST(AccountsHashPool, AFullQueueAnswersBusyAndLosesNothing) {
  accounts::ApiSettings settings = cheap_api();
  settings.login_throttle.free_failures = 0;  // a refused login counted as a failure would make the next one wait
  settings.login_throttle.first_wait_ms = 600000;
  Rig rig(settings);
  const json kim{{"username", "kim"}, {"password", "password-k"}}, lee{{"username", "lee"}, {"password", "password-l"}};
  ASSERT_EQ(rig.post("/v1/register", kim).status, 201);

  // The one hashing thread is held; lee's registration waits in the queue, a filler takes the last place.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding{false};
  struct Release {
    std::promise<void>& p;
    bool done = false;
    void operator()() {
      if (!done) p.set_value();
      done = true;
    }
    ~Release() { (*this)(); }
  } let_go{release};
  ASSERT_TRUE(rig.pool.submit([&] { holding = true; released.wait(); }, [] {}));
  ASSERT_TRUE(wait_until([&] { return holding.load(); }));
  HttpResult lee_registered;
  std::jthread waiting([&] { lee_registered = rig.post("/v1/register", lee); });
  ASSERT_TRUE(wait_until([&] { return rig.pool.queued() == 1; })) << "lee's hash is queued";
  ASSERT_TRUE(rig.pool.submit([] {}, [] {}));
  ASSERT_EQ(rig.pool.queued(), 2u);

  for (const auto& [path, body] : {std::pair{"/v1/login", kim}, std::pair{"/v1/register", json{{"username", "max"},
                                                                                              {"password", "password-m"}}}}) {
    const HttpResult busy = rig.post(path, body);
    EXPECT_EQ(busy.status, 503) << path << ": " << busy.body;
    EXPECT_EQ(busy.error(), "busy") << path;
    EXPECT_EQ(busy.header("Retry-After"), "1") << path;
  }
  EXPECT_EQ(rig.stats.hash_busy, 2u);

  let_go();
  waiting.join();  // bounded: the client gives up after 10 s
  EXPECT_EQ(lee_registered.status, 201) << "the queued registration completes: " << lee_registered.body;
  for (const json& who : {kim, lee}) {
    const HttpResult in = rig.post("/v1/login", who);
    EXPECT_EQ(in.status, 200) << who["username"] << ": " << in.body;
  }
  EXPECT_EQ(rig.post("/v1/register", json{{"username", "max"}, {"password", "password-m"}}).status, 201)
      << "the refused registration can simply be sent again";
}

}  // namespace
}  // namespace rf::test
