#pragma once
// A real relay on 127.0.0.1 (any free port), served by a thread for as long as the object lives.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "enet_relay_server.h"
#include "game_calls.h"

namespace rf::test {

class RelayThread {
 public:
  // `tune` changes the settings before the relay starts (tests whose peers run faster than real
  // time raise the per-client rates, which the relay counts on the wall clock).
  explicit RelayThread(const std::function<void(relay::ServerSettings&)>& tune = {}) : log_(stderr, false) {
    relay::ServerSettings s;
    s.bind = "127.0.0.1";
    s.port = 0;
    s.verbose = false;
    s.calls = game_call_table();
    if (tune) tune(s);
    server_ = std::make_unique<relay::EnetRelayServer>(s, log_);
    std::string error;
    started_ = server_->start(error);
    EXPECT_TRUE(started_) << error;
    if (started_) thread_ = std::thread([this] { server_->run([this] { return stop_.load(); }); });
  }
  ~RelayThread() { stop(); }
  RelayThread(const RelayThread&) = delete;
  RelayThread& operator=(const RelayThread&) = delete;

  // Stops serving; the relay says goodbye to its clients.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return server_->port(); }
  // Counters are atomics: safe to read while the relay runs.
  relay::RelayStats& stats() { return server_->stats(); }

 private:
  relay::RelayLog log_;
  std::unique_ptr<relay::EnetRelayServer> server_;
  std::atomic<bool> stop_{false};
  bool started_ = false;
  std::thread thread_;
};

}  // namespace rf::test
