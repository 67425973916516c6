#pragma once
// A small fixed pool of hashing threads with a bounded queue; completions are posted back to the
// io_context, so the service's single request thread never waits for a hash.
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "hash_runner.h"

namespace rf::accounts {

class HashPool : public HashRunner {
 public:
  // `nice` lowers the hashing threads' priority, so that on a busy core requests go first.
  HashPool(boost::asio::io_context& io, unsigned threads, size_t max_queued, int nice = 0);
  ~HashPool() override;
  [[nodiscard]] bool submit(std::function<void()> work, std::function<void()> done) override;
  size_t queued() const override;

 private:
  struct Job {
    std::function<void()> work, done;
  };
  void run();

  boost::asio::io_context& io_;
  size_t max_queued_;
  int nice_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace rf::accounts
