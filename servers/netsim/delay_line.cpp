#include "delay_line.h"

#include <algorithm>

namespace rf::netsim {

DelayLine::DelayLine(LinkConditions conditions, uint64_t seed) : conditions_(std::move(conditions)), rng_(seed) {}

bool DelayLine::lost(uint64_t now_us) {
  for (const Outage& o : conditions_.outages)
    if (o.covers(now_us)) {
      ++stats_.lost_outage;
      return true;
    }
  if (conditions_.burst_loss > 0) {
    // Two states: good (nothing lost) and bad (everything lost). Leaving the bad state has
    // probability 1/len, entering it is set so that the time spent there is the loss fraction.
    const double exit = 1.0 / conditions_.burst_len;
    const double enter = std::min(1.0, conditions_.burst_loss * exit / (1.0 - conditions_.burst_loss));
    const double u = rng_.uniform();
    bad_state_ = bad_state_ ? u >= exit : u < enter;
    if (bad_state_) {
      ++stats_.lost_burst;
      return true;
    }
  }
  if (rng_.chance(conditions_.loss)) {
    ++stats_.lost_random;
    return true;
  }
  return false;
}

uint64_t DelayLine::delay_us() {
  const double jitter = conditions_.jitter_ms > 0 ? (rng_.uniform() * 2 - 1) * conditions_.jitter_ms : 0.0;
  const double ms = std::max(0.0, conditions_.delay_ms + jitter);
  return static_cast<uint64_t>(ms * 1000);
}

void DelayLine::schedule(uint64_t due_us, std::span<const uint8_t> datagram) {
  queue_.push(Entry{due_us, seq_++, std::vector<uint8_t>(datagram.begin(), datagram.end())});
  held_bytes_ += datagram.size();
  stats_.held_peak = std::max<uint64_t>(stats_.held_peak, queue_.size());
}

void DelayLine::offer(uint64_t now_us, std::span<const uint8_t> datagram) {
  ++stats_.received;
  stats_.received_bytes += datagram.size();
  if (lost(now_us)) return;
  if (queue_.size() >= conditions_.queue_packets || held_bytes_ + datagram.size() > conditions_.queue_bytes) {
    ++stats_.dropped_queue;
    return;
  }
  // The bandwidth cap serialises datagrams onto the wire; the delay runs from the end of sending.
  uint64_t sent = now_us;
  if (conditions_.bandwidth > 0) {
    sent = std::max(now_us, link_free_us_) + datagram.size() * 1000000ull / conditions_.bandwidth;
    link_free_us_ = sent;
  }
  uint64_t due = sent + delay_us();
  if (rng_.chance(conditions_.reorder)) {
    // Held back: later datagrams overtake it, and it does not hold them up.
    ++stats_.reordered;
    due += uint64_t(conditions_.reorder_ms) * 1000;
  } else {
    due = std::max(due, last_due_us_);
    last_due_us_ = due;
  }
  schedule(due, datagram);
  if (rng_.chance(conditions_.duplicate) && queue_.size() < conditions_.queue_packets &&
      held_bytes_ + datagram.size() <= conditions_.queue_bytes) {
    ++stats_.duplicated;
    schedule(due + 1000 + static_cast<uint64_t>(rng_.uniform() * conditions_.jitter_ms * 1000), datagram);
  }
}

bool DelayLine::pop_due(uint64_t now_us, std::vector<uint8_t>& out) {
  if (queue_.empty() || queue_.top().due_us > now_us) return false;
  // priority_queue's top is const; the bytes are moved out through a copy of the handle.
  Entry& top = const_cast<Entry&>(queue_.top());
  out = std::move(top.bytes);
  queue_.pop();
  held_bytes_ -= out.size();
  ++stats_.delivered;
  stats_.delivered_bytes += out.size();
  return true;
}

std::optional<uint64_t> DelayLine::next_due_us() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.top().due_us;
}

void DelayLine::clear() {
  stats_.dropped_queue += queue_.size();
  queue_ = {};
  held_bytes_ = 0;
}

}  // namespace rf::netsim
