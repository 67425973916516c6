#include "session_inbox.h"

namespace rf::room {

bool SessionInbox::push(TransportEvent&& event) {
  if (queue_.size() >= max_packets_ || held_bytes_ + event.bytes.size() > max_bytes_) return false;
  push_final(std::move(event));
  return true;
}

void SessionInbox::push_final(TransportEvent&& event) {
  held_bytes_ += event.bytes.size();
  queue_.push_back(std::move(event));
}

void SessionInbox::drop_finished_packet() {
  // Deferred to the next call, so that the views of the frame handed out last stay valid until then.
  if (front_done_) {
    held_bytes_ -= queue_.front().bytes.size();
    queue_.pop_front();
    offset_ = 0;
    front_done_ = false;
  }
}

bool SessionInbox::next(Item& out) {
  for (;;) {
    drop_finished_packet();
    if (queue_.empty()) return false;
    TransportEvent& front = queue_.front();
    if (front.type != TransportEvent::Type::Packet) {
      out.kind = front.type == TransportEvent::Type::Connected ? Item::Kind::Connected : Item::Kind::Disconnected;
      out.cause = front.cause;
      front_done_ = true;
      return true;
    }
    if (offset_ >= front.bytes.size()) {
      front_done_ = true;
      continue;
    }
    FrameReader frames(ByteView(front.bytes).subspan(offset_));
    Frame frame;
    DecodeError error = frames.next(frame);
    if (error != DecodeError::None) {
      // The rest of this packet cannot be framed.
      ++malformed_;
      bytes_taken_ += front.bytes.size() - offset_;
      front_done_ = true;
      continue;
    }
    const size_t end = static_cast<size_t>(frame.body.data() + frame.body.size() - front.bytes.data());
    bytes_taken_ += end - offset_;
    offset_ = end;
    error = decode(frame, out.message);
    if (offset_ >= front.bytes.size()) front_done_ = true;
    if (error != DecodeError::None) {
      ++malformed_;
      continue;
    }
    out.kind = Item::Kind::Message;
    return true;
  }
}

bool SessionInbox::empty() const {
  if (queue_.empty()) return true;
  // False does not promise an item, as the remaining frames may all fail to decode.
  return queue_.size() == 1 && front_done_;
}

void SessionInbox::clear() {
  queue_.clear();
  held_bytes_ = 0;
  offset_ = 0;
  front_done_ = false;
}

}  // namespace rf::room
