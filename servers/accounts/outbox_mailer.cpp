#include "outbox_mailer.h"

#include <boost/asio/post.hpp>
#include <chrono>

#include "mail_message.h"

namespace rf::accounts {

OutboxMailer::OutboxMailer(boost::asio::io_context& io, AccountStore& store, MailSettings settings, Log log,
                           std::function<void()> wrote)
    : io_(io), store_(store), settings_(std::move(settings)), log_(std::move(log)), wrote_(std::move(wrote)), timer_(io) {}

OutboxMailer::~OutboxMailer() {
  *alive_ = false;
  cancel_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

int64_t OutboxMailer::now_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t OutboxMailer::retry_wait_ms(uint32_t attempts) const {
  const uint32_t doublings = attempts == 0 ? 0 : std::min<uint32_t>(attempts - 1, 30);
  return std::min<int64_t>(int64_t(settings_.first_retry_ms) << doublings, settings_.max_retry_ms);
}

void OutboxMailer::start() {
  if (settings_.smtp_host.empty()) {
    log_("outbox: no --smtp server is set, so reset messages wait in the outbox");
    return;
  }
  worker_ = std::thread([this] { work(); });
  schedule(0);
}

void OutboxMailer::schedule(uint32_t after_ms) {
  timer_.expires_after(std::chrono::milliseconds(after_ms));
  timer_.async_wait([this, alive = alive_](boost::system::error_code ec) {
    if (!ec && *alive) tick();
  });
}

void OutboxMailer::tick() {
  if (busy_) return;
  // Only committed rows: a message must not leave before the reset it carries is durable.
  if (store_.in_batch()) return schedule(settings_.poll_ms);
  std::optional<OutboxRow> row;
  try {
    row = store_.next_outbox(now_ms(), settings_.max_attempts);
  } catch (const StoreError& e) {
    log_(std::string("outbox: cannot read the outbox: ") + e.what());
  }
  if (!row) return schedule(settings_.poll_ms);
  Job job{row->id, row->attempts, row->mail.recipient, {}};
  if (!smtp_safe_address(job.to) || !smtp_safe_address(settings_.from)) {
    finished(job, {SmtpOutcome::Refused, "an address that cannot be put in an SMTP command"});
    return;
  }
  job.message = compose_message(settings_.from, row->mail, now_ms() / 1000);
  busy_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
  }
  wake_.notify_one();
}

void OutboxMailer::work() {
  const SmtpServer server{settings_.smtp_host, settings_.smtp_port, "ringfire-accounts", settings_.smtp_timeout_ms,
                          &cancel_};
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || job_.has_value(); });
      if (stopping_) return;
      job = std::move(*job_);
      job_.reset();
    }
    const SmtpResult result = smtp_send(server, settings_.from, job.to, job.message);
    boost::asio::post(io_, [this, alive = alive_, job = std::move(job), result] {
      if (*alive) finished(job, result);
    });
  }
}

void OutboxMailer::finished(const Job& job, const SmtpResult& result) {
  busy_ = false;
  const std::string row = "outbox row " + std::to_string(job.row);
  try {
    if (result.outcome == SmtpOutcome::Delivered) {
      store_.delete_outbox(job.row);
      ++stats_.delivered;
    } else if (result.outcome == SmtpOutcome::Refused) {
      ++stats_.failed_attempts;
      store_.postpone_outbox(job.row, settings_.max_attempts, 0);
      log_(row + ": refused (" + result.detail + "); kept, not tried again");
    } else {
      ++stats_.failed_attempts;
      const uint32_t attempts = job.attempts + 1;
      const int64_t wait = retry_wait_ms(attempts);
      store_.postpone_outbox(job.row, attempts, now_ms() + wait);
      if (attempts >= settings_.max_attempts)
        log_(row + ": not delivered (" + result.detail + ") after " + std::to_string(attempts) +
             " tries; kept, not tried again");
      else
        log_(row + ": not delivered (" + result.detail + "), try " + std::to_string(attempts) + "; next in " +
             std::to_string((wait + 999) / 1000) + " s");
    }
    wrote_();
  } catch (const StoreError& e) {
    store_.rollback();
    log_(row + ": the outbox could not be updated: " + e.what());
  }
  // The next row at once: a backlog drains without waiting for the poll.
  schedule(0);
}

}  // namespace rf::accounts
