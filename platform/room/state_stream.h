#pragma once
// The per-tick state stream of a networked object: the owner writes values in order, the other
// peers read them in the same order. A read past the end yields 0 and marks the stream bad.
#include <cstdint>
#include <cstring>
#include <vector>

namespace rf::room {

class StateStream {
 public:
  StateStream() = default;  // for writing
  explicit StateStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), writing_(false) {}

  bool is_writing() const { return writing_; }
  void write(float v) { put(&v, 4); }
  void write(int32_t v) { put(&v, 4); }
  float read_float() { float v = 0; get(&v, 4); return v; }
  int32_t read_int() { int32_t v = 0; get(&v, 4); return v; }
  bool ok() const { return ok_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // Little-endian on the wire; every supported target is little-endian.
  void put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void get(void* p, size_t n) {
    if (pos_ + n > bytes_.size()) {
      ok_ = false;
      return;
    }
    std::memcpy(p, bytes_.data() + pos_, n);
    pos_ += n;
  }
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  bool writing_ = true;
  bool ok_ = true;
};

// A behaviour of a networked object that streams state implements this.
class StreamedState {
 public:
  virtual ~StreamedState() = default;
  virtual void write_state(StateStream& out) = 0;
  virtual void read_state(StateStream& in) = 0;
};

}  // namespace rf::room
