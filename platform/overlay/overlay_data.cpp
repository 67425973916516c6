/*
 * Turns samples and counters into the overlay's text in two steps: gather copies current figures
 * from the engine and its modules into an OverlayData, and overlay_lines formats that copy without
 * touching the engine. Frame and work times go through FrameTimes, a fixed-size ring that answers
 * quantiles, and message totals through RateMeter, which makes a rate out of a growing count. When
 * the room or sound module is absent, gather leaves its fields at their defaults.
 */
#include "overlay_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/engine/engine.h"
#include "platform/room/room_client.h"
#include "platform/room/session.h"
#include "platform/sound/sound_system.h"

namespace rf::overlay {

// At least one slot, because add takes the position modulo the ring size. Reserving the scratch
// space now spares quantile an allocation.
FrameTimes::FrameTimes(size_t window) : ring_(std::max<size_t>(1, window)) { scratch_.reserve(ring_.size()); }

void FrameTimes::add(double ms) {
  last_ = ms;
  ring_[next_] = ms;
  next_ = (next_ + 1) % ring_.size();
  filled_ = std::min(filled_ + 1, ring_.size());
}

double FrameTimes::quantile(double q) const {
  if (filled_ == 0) return 0;
  // Until the ring has filled, only its first filled_ slots hold samples. The work is done on a
  // copy because nth_element reorders its input, and add relies on the ring's order to overwrite
  // the oldest sample.
  scratch_.assign(ring_.begin(), ring_.begin() + long(filled_));
  // Nearest rank: the smallest value with at least q of the window at or below it.
  const size_t rank = size_t(std::ceil(std::clamp(q, 0.0, 1.0) * double(filled_)));
  // Ranks count from 1: 5 samples at q = 0.5 give ceil(2.5) = 3, so index 2. Rank 0, from q = 0,
  // also maps to index 0 instead of wrapping round.
  const size_t k = rank == 0 ? 0 : rank - 1;
  std::nth_element(scratch_.begin(), scratch_.begin() + long(k), scratch_.end());
  return scratch_[k];
}

void RateMeter::sample(double now, uint64_t count) {
  // The first call only sets the baseline. A count below the base must not reach the subtraction
  // further down, where the unsigned difference would wrap to a huge number.
  if (!started_ || count < base_ || now < since_) {
    if (started_) rate_ = 0;  // the counter went back: what was measured no longer holds
    started_ = true;
    since_ = now;
    base_ = count;
    return;
  }
  // Keeps the previous rate until a full window has passed, so the figure stays readable. With a 1
  // s window, a base of 40 at 10 s and a count of 100 at 12 s give 60 / 2 = 30 per second.
  if (now - since_ < window_) return;
  rate_ = double(count - base_) / (now - since_);
  since_ = now;
  base_ = count;
}

OverlayData OverlayStats::gather(Engine& engine, double now) {
  OverlayData d;
  d.frame_last_ms = frames_.last();
  d.frame_median_ms = frames_.median();
  d.frame_p99_ms = frames_.p99();
  d.frames_in_window = frames_.count();
  if (work_.count() > 0) {
    d.work_last_ms = work_.last();
    d.work_median_ms = work_.median();
    d.work_p99_ms = work_.p99();
  }
  d.objects = engine.object_count();
  d.scene = engine.scene_name();
  if (room::RoomClient* rc = engine.module<room::RoomClient>()) {
    d.has_room = true;
    d.state = std::string(rc->state_name());
    d.offline = rc->offline_mode();
    const room::TrafficCounters t = rc->traffic();
    // If gather has not run for a while, this sample averages over the whole gap.
    in_.sample(now, t.messages_received);
    out_.sample(now, t.messages_sent);
    d.ping_ms = t.round_trip_ms;
    d.messages_in_per_s = in_.per_second();
    d.messages_out_per_s = out_.per_second();
    const room::NetStats net = rc->net_stats();
    d.online = net.connected;
    d.jitter_ms = net.jitter_ms;
    d.loss = net.loss;
    d.stream_loss = net.stream_loss;
    d.bytes_in_per_s = net.bytes_in_per_s;
    d.bytes_out_per_s = net.bytes_out_per_s;
    d.interpolation_delay_ms = net.interpolation_delay_ms;
    // Outside a room the name is not filled in, and overlay_lines takes an empty name to mean no
    // room.
    if (rc->in_room()) {
      d.room = rc->room_name();
      const std::vector<room::Player> players = rc->players();
      d.players = players.size();
      d.local_is_master = rc->is_master();
      for (const room::Player& p : players)
        if (p.is_master) d.master = p.nickname + " #" + std::to_string(p.actor);
    }
  }
  if (sound::SoundSystem* s = engine.module<sound::SoundSystem>()) {
    d.has_sound = true;
    d.audio = std::string(s->output().name());
    d.voices = s->output().stats().mixer.voices;
  }
  return d;
}

namespace {
// Text beyond 255 bytes is cut off by snprintf. The arguments go through C varargs, so strings
// must be passed as c_str().
std::string format(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}
}  // namespace

std::vector<std::string> overlay_lines(const OverlayData& d) {
  std::vector<std::string> out;
  out.push_back(format("frame %.2f ms  median %.2f  p99 %.2f  (%zu frames)", d.frame_last_ms, d.frame_median_ms,
                       d.frame_p99_ms, d.frames_in_window));
  if (d.work_median_ms > 0)
    out.push_back(format("work  %.2f ms  median %.2f  p99 %.2f", d.work_last_ms, d.work_median_ms, d.work_p99_ms));
  if (d.overlay_ms > 0) out.push_back(format("overlay %.3f ms", d.overlay_ms));
  out.push_back(format("scene %s  objects %zu", d.scene.c_str(), d.objects));
  if (d.has_room) {
    out.push_back(format("room service %s%s", d.state.c_str(), d.offline ? " (offline)" : ""));
    if (d.room.empty())
      out.push_back("room -");
    else
      out.push_back(format("room %s  players %zu  master %s%s", d.room.c_str(), d.players, d.master.c_str(),
                           d.local_is_master ? " (this peer)" : ""));
    out.push_back(format("ping %u ms  messages/s in %.0f  out %.0f", d.ping_ms, d.messages_in_per_s,
                         d.messages_out_per_s));
    // Shown only while connected. Losses are fractions, so 0.025 prints as 2.5%, and 2048 bytes
    // per second print as 2.0 KB/s.
    if (d.online)
      out.push_back(format("jitter %u ms  loss %.1f%%  samples lost %.1f%%  KB/s in %.1f  out %.1f  delay %.0f ms",
                           d.jitter_ms, d.loss * 100, d.stream_loss * 100, d.bytes_in_per_s / 1024,
                           d.bytes_out_per_s / 1024, d.interpolation_delay_ms));
  } else {
    out.push_back("room service -");
  }
  if (d.has_sound) out.push_back(format("sound %s  voices %zu", d.audio.c_str(), d.voices));
  return out;
}

}  // namespace rf::overlay
