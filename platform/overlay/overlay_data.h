#pragma once
// What the developer overlay shows, gathered from the engine into a plain struct each frame it is
// open; only dev_overlay.cpp draws it. Nothing here touches the window or Dear ImGui.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rf {
class Engine;
}

namespace rf::overlay {

// The last `window` frame times: the latest, the median and the 99th percentile.
class FrameTimes {
 public:
  explicit FrameTimes(size_t window = 300);
  void add(double ms);
  size_t count() const { return filled_; }
  double last() const { return last_; }
  double median() const { return quantile(0.5); }
  double p99() const { return quantile(0.99); }
  // Nearest-rank quantile over the window; 0 before the first frame.
  double quantile(double q) const;

 private:
  std::vector<double> ring_;
  size_t next_ = 0, filled_ = 0;
  double last_ = 0;
  mutable std::vector<double> scratch_;
};

// Events per second from an ever-growing counter, over windows of at least `window` seconds.
// A counter that goes back (a new session) starts a new window.
class RateMeter {
 public:
  explicit RateMeter(double window = 1.0) : window_(window) {}
  void sample(double now_seconds, uint64_t count);
  double per_second() const { return rate_; }

 private:
  double window_;
  bool started_ = false;
  double since_ = 0;
  uint64_t base_ = 0;
  double rate_ = 0;
};

struct OverlayData {
  double frame_last_ms = 0, frame_median_ms = 0, frame_p99_ms = 0;  // frame to frame (vsync included)
  size_t frames_in_window = 0;
  double work_last_ms = 0, work_median_ms = 0, work_p99_ms = 0;  // the frame's own work; 0: not measured
  size_t objects = 0;
  std::string scene;
  // The room service; has_room false when the engine has no room module.
  bool has_room = false;
  std::string state;
  bool offline = false;
  std::string room;  // empty outside a room
  size_t players = 0;
  std::string master;  // the master client's nickname and actor number, "" outside a room
  bool local_is_master = false;
  uint32_t ping_ms = 0;
  double messages_in_per_s = 0, messages_out_per_s = 0;
  // The connection's quality (online only): round-trip jitter, resent share, lost samples, bytes.
  bool online = false;
  uint32_t jitter_ms = 0;
  double loss = 0, stream_loss = 0;
  double bytes_in_per_s = 0, bytes_out_per_s = 0;
  double interpolation_delay_ms = 0;
  // Sound: the output's name and the voices playing; has_sound false without the sound module.
  bool has_sound = false;
  std::string audio;
  size_t voices = 0;
  double overlay_ms = 0;  // what the overlay itself cost the previous shown frame (filled by its drawing)
};

// Keeps the frame-time window and the message rates; gather() reads the rest from the engine.
class OverlayStats {
 public:
  explicit OverlayStats(size_t frame_window = 300) : frames_(frame_window), work_(frame_window) {}
  void record_frame(double ms) { frames_.add(ms); }
  // The part of a frame spent working (steps and drawing), without the wait for the display.
  void record_work(double ms) { work_.add(ms); }
  // `now_seconds` is wall-clock time (rates are per real second).
  OverlayData gather(Engine& engine, double now_seconds);
  const FrameTimes& frames() const { return frames_; }

 private:
  FrameTimes frames_, work_;
  RateMeter in_, out_;
};

// The overlay's lines as plain text, in drawing order (also what a headless check can read).
std::vector<std::string> overlay_lines(const OverlayData& d);

}  // namespace rf::overlay
