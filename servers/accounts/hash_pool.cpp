/*
 * Runs submitted jobs on worker threads and posts their completions to the io_context, which must
 * outlive the pool. The mutex guards the queue and the stop flag.
 */
#include "hash_pool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/post.hpp>

namespace rf::accounts {

// A thread count of 0 still starts one worker.
HashPool::HashPool(boost::asio::io_context& io, unsigned threads, size_t max_queued, int nice)
    : io_(io), max_queued_(max_queued), nice_(nice) {
  for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { run(); });
}

// Waits for jobs already running; those still queued are dropped, and neither their work nor their
// done runs.
HashPool::~HashPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

// The bound counts waiting jobs only: with 2 threads and a limit of 64, up to 66 can be in hand.
bool HashPool::submit(std::function<void()> work, std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || jobs_.size() >= max_queued_) return false;
    jobs_.push_back({std::move(work), std::move(done)});
  }
  wake_.notify_one();
  return true;
}

size_t HashPool::queued() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

void HashPool::run() {
  // Per thread on Linux; failure (a limit on raising it back) leaves the default priority.
  if (nice_ > 0) setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice_);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs unlocked, so submit() and the other workers are not held up by a hash.
    job.work();
    boost::asio::post(io_, std::move(job.done));
  }
}

}  // namespace rf::accounts
