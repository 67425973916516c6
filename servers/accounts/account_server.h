#pragma once
// ringfire-accounts put together: the store, the hashing pool, the request handling, the HTTP
// listener and the optional metrics page, all on one io_context thread. Writes of the requests
// handled in one turn of the loop are committed together, and their answers go out only after
// that commit (group commit), so an acknowledged write is on disk.
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <string>
#include <vector>

#include "account_api.h"
#include "account_settings.h"
#include "hash_pool.h"
#include "http_server.h"
#include "outbox_mailer.h"
#include "reset_worker.h"
#include "sqlite_account_store.h"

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
  void schedule_flush();
  void flush();
  void schedule_maintenance();

  ServerSettings settings_;
  std::unique_ptr<boost::asio::io_context> io_;
  std::unique_ptr<SqliteAccountStore> store_;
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
};

}  // namespace rf::accounts
