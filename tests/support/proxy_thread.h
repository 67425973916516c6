#pragma once
// A ringfire-netsim proxy on 127.0.0.1, served by a thread for as long as the object lives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "netsim_proxy.h"

namespace rf::test {

class ProxyThread {
 public:
  explicit ProxyThread(netsim::NetsimSettings s) : proxy_(std::move(s)) {
    std::string error;
    started_ = proxy_.start(error);
    EXPECT_TRUE(started_) << error;
    if (started_) thread_ = std::thread([this] { proxy_.run([this] { return stop_.load(); }); });
  }
  ~ProxyThread() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  ProxyThread(const ProxyThread&) = delete;
  ProxyThread& operator=(const ProxyThread&) = delete;

  netsim::NetsimProxy& proxy() { return proxy_; }
  // The port that client `i` connects to.
  uint16_t port(size_t i) const { return proxy_.ports()[i]; }

 private:
  netsim::NetsimProxy proxy_;
  bool started_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace rf::test
