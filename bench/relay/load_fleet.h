#pragma once
// The load threads of one run: rooms dealt round-robin to W LoadWorkers, each on its own thread.
// Phase one joins every client; phase two, released with the run's window, streams and measures.
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "load_worker.h"

namespace rf::bench {

class LoadFleet {
 public:
  LoadFleet(const WorkerPlan& base, uint32_t rooms, uint32_t workers);
  ~LoadFleet();
  LoadFleet(const LoadFleet&) = delete;
  LoadFleet& operator=(const LoadFleet&) = delete;

  // Starts the threads and waits until every one has joined its clients (or given up).
  void join(std::chrono::milliseconds timeout);
  // Releases the threads into the window; finish() waits until they are through it.
  void release(const RunWindow& window);
  void finish();
  // The sum of every thread's report (valid after run, joins valid after join).
  WorkerReport total() const;
  uint32_t size() const { return static_cast<uint32_t>(workers_.size()); }

 private:
  std::vector<std::unique_ptr<LoadWorker>> workers_;
  std::vector<std::promise<void>> joined_;
  std::promise<RunWindow> go_;
  std::vector<std::thread> threads_;
  bool released_ = false;
};

}  // namespace rf::bench
