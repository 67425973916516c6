#include "load_fleet.h"

namespace rf::bench {

LoadFleet::LoadFleet(const WorkerPlan& base, uint32_t rooms, uint32_t workers) {
  std::vector<WorkerPlan> plans(workers, base);
  for (uint32_t w = 0; w < workers; ++w) {
    plans[w].rooms.clear();
    plans[w].seed = base.seed + w;
  }
  // With 5 rooms and 2 workers, the first gets rooms 0, 2 and 4 and the second 1 and 3; workers
  // must not be 0.
  for (uint32_t room = 0; room < rooms; ++room) plans[room % workers].rooms.push_back(room);
  for (const WorkerPlan& plan : plans) workers_.push_back(std::make_unique<LoadWorker>(plan));
  joined_.resize(workers);
}

LoadFleet::~LoadFleet() {
  // Threads still waiting for the window are released with an empty one, so that they end at once.
  if (!released_ && !threads_.empty()) go_.set_value(RunWindow{});
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

void LoadFleet::join(std::chrono::milliseconds timeout) {
  std::shared_future<RunWindow> window = go_.get_future().share();
  for (size_t w = 0; w < workers_.size(); ++w) {
    threads_.emplace_back([this, w, timeout, window] {
      workers_[w]->join(timeout);
      joined_[w].set_value();
      // The links stay serviced while the other threads join: an unserviced ENet host acknowledges
      // nothing, and the relay drops its clients as timed out before the window opens.
      while (window.wait_for(std::chrono::seconds(0)) != std::future_status::ready) workers_[w]->idle(5);
      workers_[w]->run(window.get());
    });
  }
  for (std::promise<void>& j : joined_) j.get_future().wait();
}

void LoadFleet::release(const RunWindow& window) {
  // Keeps the destructor from setting the promise again, which would throw.
  released_ = true;
  go_.set_value(window);
}

void LoadFleet::finish() {
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

// The reports are read without a lock, so the threads must not be writing them.
WorkerReport LoadFleet::total() const {
  WorkerReport sum;
  for (const auto& w : workers_) {
    const WorkerReport& x = w->report();
    sum.clients += x.clients;
    sum.join_errors += x.join_errors;
    sum.sent_in_window += x.sent_in_window;
    sum.expected_in_window += x.expected_in_window;
    sum.delivered_in_window += x.delivered_in_window;
    sum.delivered_late += x.delivered_late;
    sum.received_during_window += x.received_during_window;
    sum.disconnects += x.disconnects;
    sum.random_joins += x.random_joins;
    sum.hand_overs += x.hand_overs;
    sum.join_retries += x.join_retries;
    sum.join_latency.merge(x.join_latency);
    sum.latency.merge(x.latency);
    sum.send_lag.merge(x.send_lag);
  }
  return sum;
}

}  // namespace rf::bench
