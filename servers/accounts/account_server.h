#pragma once
// ringfire-accounts put together: the store, the hashing pool, the request handling, the HTTP
// listener and the optional metrics page, all on one io_context thread. Writes of the requests
// handled in one turn of the loop are committed together, and their answers go out only after
// that commit (group commit), so an acknowledged write is on disk.
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "account_api.h"
#include "account_settings.h"
#include "hash_pool.h"
#include "http_server.h"
#include "metrics_writer.h"
#include "outbox_mailer.h"
#include "reset_worker.h"
#include "login_failures.h"
#include "pg_pool.h"

namespace rf::accounts {

class AccountServer {
 public:
  // Opens the store; throws StoreError when it cannot.
  explicit AccountServer(ServerSettings settings);
  ~AccountServer();

  [[nodiscard]] bool start(std::string& error);
  uint16_t port() const { return http_->port(); }
  uint16_t metrics_port() const { return metrics_ ? metrics_->port() : 0; }
  // Serves until stop(); stop() may be called from any thread or a signal handler's post.
  void run();
  void stop();
  boost::asio::io_context& io() { return *io_; }
  const MailerStats& mail_stats() const { return mailer_->stats(); }

  std::string metrics_text() const;

 private:
  void on_request(const ApiRequest& request, Reply send);
  // Counts and times an answer, and logs what a host should hear of.
  void answered(const ApiRequest& request, const ApiResponse& response, std::chrono::steady_clock::time_point since);
  void log_held_back_login(const std::string& peer);
  void schedule_flush();
  void flush();
  void schedule_maintenance();
  // The request thread's store, and a second one for the reset worker (none for :memory:).
  void open_stores(std::unique_ptr<AccountStore>& worker_store);
  // What the log says of the store (a file's path; a database without its password).
  std::string store_description() const;

  ServerSettings settings_;
  std::unique_ptr<boost::asio::io_context> io_;
  std::shared_ptr<PgPool> pg_pool_;  // PostgreSQL only: every connection of this instance
  std::unique_ptr<AccountStore> store_;
  std::unique_ptr<LoginFailures> shared_login_failures_;
  ApiStats stats_;
  std::unique_ptr<HashPool> pool_;
  std::unique_ptr<AccountApi> api_;
  std::unique_ptr<HttpServer> http_, metrics_;
  std::unique_ptr<OutboxMailer> mailer_;
  std::unique_ptr<ResetWorker> resets_;
  std::unique_ptr<boost::asio::steady_timer> maintenance_;
  std::vector<std::pair<Reply, ApiResponse>> held_;
  bool flush_posted_ = false;
  uint64_t commits_ = 0, commit_failures_ = 0;
  std::function<void(cli::LogLevel, const std::string&)> log_;
  std::map<int, uint64_t> responses_by_code_;
  server::Histogram request_seconds_{{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5}};
  // Logins held back by the failure limits are logged at most once per interval, with a count.
  std::chrono::steady_clock::time_point next_held_back_log_{};
  uint64_t held_back_unlogged_ = 0;
};

}  // namespace rf::accounts
