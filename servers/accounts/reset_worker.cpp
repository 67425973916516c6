#include "reset_worker.h"

#include <boost/asio/post.hpp>
#include <chrono>
#include <memory>

#include "reset_code.h"
#include "reset_mail.h"
#include "account_store.h"

namespace rf::accounts {

ResetWorker::ResetWorker(boost::asio::io_context& io, std::unique_ptr<AccountStore> store, const ApiSettings& settings,
                         std::function<void(uint64_t)> queued)
    : io_(io), settings_(settings), queued_(std::move(queued)), store_(std::move(store)) {
  thread_ = std::thread([this] { run(); });
}

ResetWorker::~ResetWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  store_.reset();
}

bool ResetWorker::submit(std::string name_key) {
  std::lock_guard lock(mutex_);
  if (stopping_ || keys_.size() >= settings_.reset_queue) return false;
  keys_.push_back(std::move(name_key));
  return true;
}

void ResetWorker::run() {
  AccountStore& store = *store_;
  for (;;) {
    std::deque<std::string> batch;
    bool last = false;
    {
      std::unique_lock lock(mutex_);
      // A fixed cadence, not a wake per request: when the store is busy has nothing to do with any one request.
      wake_.wait_for(lock, std::chrono::milliseconds(settings_.reset_batch_ms), [this] { return stopping_; });
      batch.swap(keys_);
      last = stopping_;
    }
    uint64_t stored = 0;
    try {
      const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
      for (const std::string& key : batch) {
        const std::optional<AccountRecord> a = store.find_by_key(key);
        if (!a || a->email.empty()) continue;
        const std::string code = new_reset_code();
        const ResetRecord reset{reset_code_hash(a->id, code), now + settings_.reset_ttl_s,
                                int32_t(settings_.reset_tries)};
        store.put_reset(a->id, reset, reset_mail(a->email, a->name, code, settings_.reset_ttl_s), now);
        ++stored;
      }
      store.commit();
    } catch (const StoreError&) {
      // Lost like a reset lost to a crash: the player asks again.
      store.rollback();
      stored = 0;
    }
    if (stored > 0 && queued_) boost::asio::post(io_, [done = queued_, stored] { done(stored); });
    if (last) return;
  }
}

}  // namespace rf::accounts
