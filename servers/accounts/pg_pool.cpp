#include "pg_pool.h"

#include <chrono>

namespace rf::accounts {

PgPool::PgPool(PgSettings settings) : settings_(std::move(settings)) {
  if (settings_.pool_size == 0) settings_.pool_size = 1;
  idle_.push_back(std::make_unique<PgConnection>(settings_));
  open_ = 1;
}

PgPool::Lease PgPool::acquire() {
  std::unique_lock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.acquire_timeout_ms);
  for (;;) {
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(c));
    }
    if (open_ < settings_.pool_size) {
      ++open_;
      lock.unlock();
      try {
        return Lease(*this, std::make_unique<PgConnection>(settings_));
      } catch (...) {
        lock.lock();
        --open_;
        freed_.notify_one();
        throw;
      }
    }
    if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= settings_.pool_size)
      throw StoreError("store: every PostgreSQL connection of the pool stayed busy");
  }
}

void PgPool::give_back(std::unique_ptr<PgConnection> c) {
  // A connection left inside a transaction (its owner threw before ending it) is ended here, so
  // the next lease starts clean.
  if (c->healthy() && c->in_transaction()) {
    try {
      c->exec("ROLLBACK");
    } catch (const StoreError&) {
    }
  }
  // One still busy with a statement (a background COMMIT that broke off) is not reused.
  const bool reusable = c->healthy() && PQtransactionStatus(c->raw()) != PQTRANS_ACTIVE;
  std::lock_guard lock(mutex_);
  if (reusable)
    idle_.push_back(std::move(c));
  else
    --open_;
  freed_.notify_one();
}

}  // namespace rf::accounts
