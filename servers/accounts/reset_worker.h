#pragma once
// Reset requests handled off the request path: the request thread only queues the name and
// answers 202; this thread, with its own connection to the store, looks the name up every
// `reset_batch_ms` and, for an account with an address, stores the code and its mail in one
// commit. So nothing the request thread does afterwards (no lookup, no commit to wait for) depends
// on whether the name was an account.
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "account_settings.h"

namespace rf::accounts {

class AccountStore;

class ResetWorker {
 public:
  // `queued` runs on the io_context after a batch with the number of reset messages it stored.
  // `store`: the worker's own (a second connection to the request thread's database).
  ResetWorker(boost::asio::io_context& io, std::unique_ptr<AccountStore> store, const ApiSettings& settings,
              std::function<void(uint64_t)> queued);
  ~ResetWorker();
  ResetWorker(const ResetWorker&) = delete;
  ResetWorker& operator=(const ResetWorker&) = delete;

  // Queues the reset of the account with this name key (its NFKC case fold); false when full.
  [[nodiscard]] bool submit(std::string name_key);

 private:
  void run();

  boost::asio::io_context& io_;
  ApiSettings settings_;
  std::function<void(uint64_t)> queued_;
  std::unique_ptr<AccountStore> store_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> keys_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace rf::accounts
