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

  SessionInbox(size_t max_packets, uint64_t max_bytes) : max_packets_(max_packets), max_bytes_(max_bytes) {}

  // False when the inbox is full (in packets or in bytes): the event is not taken (the caller ends
  // the connection).
  [[nodiscard]] bool push(TransportEvent&& event);
  // Takes the event whatever the limit: the closing report of an overflow, or offline traffic that is
  // applied at once.
  void push_final(TransportEvent&& event);
  // Takes the next item; a frame that fails to decode is skipped and counted, never delivered.
  bool next(Item& out);
  bool empty() const;
  size_t size() const { return queue_.size(); }
  uint64_t held_bytes() const { return held_bytes_; }
  // Frame bytes handed out (or skipped as malformed) since the inbox was made.
  uint64_t bytes_taken() const { return bytes_taken_; }
  uint64_t malformed() const { return malformed_; }
  void clear();

 private:
  void drop_finished_packet();

  size_t max_packets_;
  uint64_t max_bytes_;
  std::deque<TransportEvent> queue_;
  uint64_t held_bytes_ = 0;
  uint64_t bytes_taken_ = 0;
  size_t offset_ = 0;  // into the front packet
  bool front_done_ = false;
  uint64_t malformed_ = 0;
};

}  // namespace rf::room
