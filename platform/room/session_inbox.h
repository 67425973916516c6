#pragma once
// What has arrived for a Session and not been delivered yet: whole packets (decoded one frame at a
// time as they are taken) and the transport's connection events, in arrival order.
#include <cstdint>
#include <deque>

#include "transport.h"
#include "wire.h"

namespace rf::room {

class SessionInbox {
 public:
  struct Item {
    enum class Kind : uint8_t { Connected, Message, Disconnected };
    Kind kind = Kind::Message;
    ToClientMessage message;  // Message; byte views in it stay valid until the next call of next()
    DisconnectCause cause = DisconnectCause::None;  // Disconnected
  };

  explicit SessionInbox(size_t max_packets) : max_packets_(max_packets) {}

  // False when the inbox is full: the event is not taken (the caller ends the connection).
  bool push(TransportEvent&& event);
  // Takes the event whatever the limit: the closing report of an overflow, or offline traffic that is
  // applied at once.
  void push_final(TransportEvent&& event) { queue_.push_back(std::move(event)); }
  // Takes the next item; a frame that fails to decode is skipped and counted, never delivered.
  bool next(Item& out);
  bool empty() const;
  size_t size() const { return queue_.size(); }
  uint64_t malformed() const { return malformed_; }
  void clear();

 private:
  void drop_finished_packet();

  size_t max_packets_;
  std::deque<TransportEvent> queue_;
  size_t offset_ = 0;  // into the front packet
  bool front_done_ = false;
  uint64_t malformed_ = 0;
};

}  // namespace rf::room
