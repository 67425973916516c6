#pragma once
// Seconds on the steady clock since `t`: how the load tools bound their loops.
#include <chrono>

namespace rf::bench {

inline double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace rf::bench
