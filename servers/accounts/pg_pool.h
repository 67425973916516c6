#pragma once
// A bounded pool of PostgreSQL connections shared by one service instance's store objects (the
// request thread's, the reset worker's) and the shared login limits. A lease holds one
// connection; at most `pool_size` exist, and a caller past that waits (at most
// `acquire_timeout_ms`, then StoreError). A connection that broke is dropped when handed back,
// and a new one is made on the next lease, so a database that restarts is simply reconnected.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "pg_connection.h"

namespace rf::accounts {

class PgPool {
 public:
  // Connects once, so that a database that cannot be reached stops the start with its reason.
  explicit PgPool(PgSettings settings);

  class Lease {
   public:
    Lease(PgPool& pool, std::unique_ptr<PgConnection> c) : pool_(&pool), c_(std::move(c)) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), c_(std::move(o.c_)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (c_) pool_->give_back(std::move(c_));
    }
    PgConnection& operator*() const { return *c_; }
    // Hands the connection back now rather than at the end of the lease.
    void release() {
      if (c_) pool_->give_back(std::move(c_));
    }
    PgConnection* operator->() const { return c_.get(); }

   private:
    PgPool* pool_;
    std::unique_ptr<PgConnection> c_;
  };

  Lease acquire();
  const PgSettings& settings() const { return settings_; }

 private:
  void give_back(std::unique_ptr<PgConnection> c);

  PgSettings settings_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  uint32_t open_ = 0;  // idle and leased
};

}  // namespace rf::accounts
