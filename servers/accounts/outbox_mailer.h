#pragma once
// Drains the outbox to the SMTP server of the settings. The store is touched on the io_context
// thread only (like every other use of it); the blocking SMTP conversation runs on the mailer's own
// thread, one message at a time. A row is deleted only after the server accepted the message (250
// after DATA); otherwise it waits and is tried again later, each wait twice the one before, up to a
// bounded number of tries, after which it stays in the outbox untried for an operator to see.
// Rows are read only when no batch is open, so a message never leaves before its reset is committed.
// Logs name outbox rows, never their text (the code) or their recipient.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "account_settings.h"
#include "account_store.h"
#include "smtp_client.h"

namespace rf::accounts {

struct MailerStats {
  std::atomic<uint64_t> delivered{0};
  std::atomic<uint64_t> failed_attempts{0};  // tries that ended without a 250
};

class OutboxMailer {
 public:
  using Log = std::function<void(const std::string&)>;

  // `wrote` is called after the mailer changed the store, so that the owner commits.
  OutboxMailer(boost::asio::io_context& io, AccountStore& store, MailSettings settings, Log log,
               std::function<void()> wrote);
  ~OutboxMailer();
  OutboxMailer(const OutboxMailer&) = delete;
  OutboxMailer& operator=(const OutboxMailer&) = delete;

  void start();
  const MailerStats& stats() const { return stats_; }
  // The wait before try `attempts` + 1 once `attempts` tries have failed.
  int64_t retry_wait_ms(uint32_t attempts) const;

 private:
  struct Job {
    int64_t row = 0;
    uint32_t attempts = 0;
    std::string to, message;
  };
  void schedule(uint32_t after_ms);
  void tick();
  void finished(const Job& job, const SmtpResult& result);
  void work();
  int64_t now_ms() const;

  boost::asio::io_context& io_;
  AccountStore& store_;
  MailSettings settings_;
  Log log_;
  std::function<void()> wrote_;
  boost::asio::steady_timer timer_;
  MailerStats stats_;
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Job> job_;
  bool stopping_ = false;
  std::atomic<bool> cancel_{false};  // ends a conversation in progress when the service stops
  std::thread worker_;
};

}  // namespace rf::accounts
