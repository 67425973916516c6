#pragma once
// The JSON summary written at exit (--report): scene flow, frames, the profile and frame times.
// Subsystems add their own sections through contributors.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace rf::app {

class FrameReport {
 public:
  using Contributor = std::function<void(nlohmann::json& report)>;

  void record_frame(double milliseconds) { frame_ms_.push_back(milliseconds); }
  void add_contributor(Contributor c) { contributors_.push_back(std::move(c)); }
  nlohmann::json build(Engine& engine) const;
  // Writes with `write_whole_file`: a regular file replaced whole, a device or FIFO written in
  // place, a symlink kept; false with `error` set on failure.
  bool write(Engine& engine, const std::string& file, std::string& error) const;

  // The value at fraction q (0..1) of the sorted samples, nearest rank.
  static double quantile(std::vector<double> samples, double q);

 private:
  std::vector<double> frame_ms_;
  std::vector<Contributor> contributors_;
};

}  // namespace rf::app
