#include "wire.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rf::room {
namespace {

// Transform samples travel quantised (see TransformSample): positions as 24-bit fixed point, rotations
// as the three smaller components of the unit quaternion in 10 bits each plus the index of the largest.
constexpr double kPositionScale = 1.0 / kPositionStep;
// 8388607, the largest signed 24-bit value; the negative limit is its mirror, so -2^23 is not
// written.
constexpr int32_t kPositionMax = (1 << 23) - 1;
constexpr double kQuatSmallest = 0.70710678118654752;  // the three smaller components lie within ±1/√2
constexpr uint32_t kQuatLevels = 1023;                 // odd, so that 0 is exact: codes 0..1022
// Integer division gives 511: code 0 stands for -1/√2, 511 for exactly 0 and 1022 for +1/√2.
constexpr uint32_t kQuatMid = kQuatLevels / 2;
// A decoded rotation's named component may fall short of another by rounding, up to about two code
// steps; it is then made the largest. The encoder rescales only quaternions further than kUnitSlack
// from unit length, so that a decoded one encodes to the same bytes again.
constexpr double kQuatSlack = 0.003;
constexpr double kUnitSlack = 0.01;

// Maps -1/√2..1/√2 to 0..1022. For 0.5, u is 0.7071, and 0.7071 * 511 + 511 rounds to 872, which
// quat_value turns back into about 0.4995. The clamp matters because a quaternion that
// pack_rotation leaves unscaled may have a smaller component slightly past 1/√2, whose code would
// otherwise spill into the neighbouring bits.
uint32_t quat_code(float c) {
  const double u = std::clamp(double(c) / kQuatSmallest, -1.0, 1.0);
  return static_cast<uint32_t>(std::lround(u * kQuatMid + kQuatMid));
}
float quat_value(uint32_t code) { return static_cast<float>((double(code) - kQuatMid) / kQuatMid * kQuatSmallest); }

// The 32 bits of a rotation; false for a quaternion that is not finite or has no length.
bool pack_rotation(const Quat& q, uint32_t& packed) {
  const float c[4] = {q.x, q.y, q.z, q.w};
  double n = 0;
  for (const float v : c) {
    if (!std::isfinite(v)) return false;
    n += double(v) * v;
  }
  // n is the squared length, so this refuses lengths under 1e-6, for which the scale below would
  // blow up.
  if (n < 1e-12) return false;
  size_t largest = 0;
  for (size_t i = 1; i < 4; ++i)
    if (std::abs(c[i]) > std::abs(c[largest])) largest = i;
  // q and -q are the same turn: send the one whose largest component is positive.
  const double s = (c[largest] < 0 ? -1.0 : 1.0) * (std::abs(n - 1) < kUnitSlack ? 1.0 : 1.0 / std::sqrt(n));
  // The index takes the top two bits; the other components follow in x, y, z, w order at bits 20,
  // 10 and 0. The identity (0, 0, 0, 1) has index 3 and three codes of 511, which gives
  // 0xDFF7FDFF.
  packed = uint32_t(largest) << 30;
  int shift = 20;
  for (size_t i = 0; i < 4; ++i) {
    if (i == largest) continue;
    packed |= quat_code(static_cast<float>(c[i] * s)) << shift;
    shift -= 10;
  }
  return true;
}


// Writes fields in wire order; every method refuses a value outside its declared range.
class Writer {
 public:
  // Holds a reference and appends straight to the caller's buffer. A method that fails midway
  // leaves its partial bytes there; encode_frame removes them.
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

  bool u8(const uint8_t& v, uint32_t lo, uint32_t hi) {
    if (v < lo || v > hi) return false;
    out_.push_back(v);
    return true;
  }
  bool u16(const uint16_t& v, uint32_t lo, uint32_t hi) {
    if (v < lo || v > hi) return false;
    put_le(v, 2);
    return true;
  }
  bool u32(const uint32_t& v) {
    put_le(v, 4);
    return true;
  }
  bool i32(const int32_t& v, int32_t lo, int32_t hi) {
    if (v < lo || v > hi) return false;
    put_le(static_cast<uint32_t>(v), 4);
    return true;
  }
  bool flag(const bool& v) {
    out_.push_back(v ? 1 : 0);
    return true;
  }
  bool f32(const float& v) {
    if (!std::isfinite(v)) return false;
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put_le(bits, 4);
    return true;
  }
  bool vec3(const Vec3& v) { return f32(v.x) && f32(v.y) && f32(v.z); }
  bool quat(const Quat& q) { return f32(q.x) && f32(q.y) && f32(q.z) && f32(q.w); }
  bool position(const Vec3& v) {
    for (const float c : {v.x, v.y, v.z}) {
      if (!std::isfinite(c) || std::abs(double(c) * kPositionScale) > kPositionMax) return false;
      put_le(static_cast<uint32_t>(static_cast<int32_t>(std::lround(double(c) * kPositionScale))) & 0xFFFFFF, 3);
    }
    return true;
  }
  bool rotation(const Quat& q) {
    uint32_t packed = 0;
    if (!pack_rotation(q, packed)) return false;
    put_le(packed, 4);
    return true;
  }
  bool text(const std::string& s, uint32_t min, uint32_t max) { return text_checked(s, min, max, is_valid_utf8); }
  bool plain(const std::string& s, uint32_t min, uint32_t max) { return text_checked(s, min, max, is_plain_text); }
  bool view_bytes(const ByteView& b, uint32_t max) { return raw_bytes(b.data(), b.size(), max); }
  template <class E>
  bool enumeration(const E& e, E max) {
    const auto n = static_cast<uint8_t>(e);
    return u8(n, 0, static_cast<uint8_t>(max));
  }
  template <class T>
  bool record(const T& r) {
    return T::fields(*this, r);
  }
  template <class T>
  bool list(const std::vector<T>& items, uint32_t max) {
    if (items.size() > max || items.size() > 255) return false;
    out_.push_back(static_cast<uint8_t>(items.size()));
    for (const T& item : items)
      if (!record(item)) return false;
    return true;
  }
  bool values(const std::vector<Value>& items, uint32_t max) {
    if (items.size() > max || items.size() > 255) return false;
    out_.push_back(static_cast<uint8_t>(items.size()));
    for (const Value& item : items)
      if (!value(item)) return false;
    return true;
  }

 private:
  bool value(const Value& item) {
    out_.push_back(static_cast<uint8_t>(item.index()));
    switch (item.index()) {
      case 0: return i32(std::get<0>(item), INT32_MIN, INT32_MAX);
      case 1: return f32(std::get<1>(item));
      case 2: return text(std::get<2>(item), 0, limits::kValueText);
      case 3: return flag(std::get<3>(item));
      case 4: return vec3(std::get<4>(item));
      case 5: return raw_bytes(std::get<5>(item).data.data(), std::get<5>(item).data.size(), limits::kValueBytes);
    }
    return false;
  }
  bool text_checked(const std::string& s, uint32_t min, uint32_t max, bool (*valid)(std::string_view)) {
    if (s.size() < min || s.size() > max || s.size() > 255 || !valid(s)) return false;
    out_.push_back(static_cast<uint8_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
    return true;
  }
  bool raw_bytes(const uint8_t* data, size_t size, uint32_t max) {
    if (size > max || size > UINT16_MAX) return false;
    put_le(static_cast<uint32_t>(size), 2);
    out_.insert(out_.end(), data, data + size);
    return true;
  }
  void put_le(uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

  std::vector<uint8_t>& out_;
};

// Reads fields in wire order; the first failure sets `error` and every later call fails too.
class Reader {
 public:
  // Only points into the body, so the bytes must outlive the Reader and every view taken from it.
  explicit Reader(ByteView body) : data_(body.data()), size_(body.size()) {}

  DecodeError error = DecodeError::None;
  bool finished() const { return pos_ == size_; }

  bool u8(uint8_t& v, uint32_t lo, uint32_t hi) {
    if (!need(1)) return false;
    v = data_[pos_++];
    return in_range(v >= lo && v <= hi);
  }
  bool u16(uint16_t& v, uint32_t lo, uint32_t hi) {
    if (!need(2)) return false;
    v = static_cast<uint16_t>(get_le(2));
    return in_range(v >= lo && v <= hi);
  }
  bool u32(uint32_t& v) {
    if (!need(4)) return false;
    v = get_le(4);
    return true;
  }
  bool i32(int32_t& v, int32_t lo, int32_t hi) {
    if (!need(4)) return false;
    v = static_cast<int32_t>(get_le(4));
    return in_range(v >= lo && v <= hi);
  }
  bool flag(bool& v) {
    uint8_t b = 0;
    if (!u8(b, 0, 1)) return false;
    v = b == 1;
    return true;
  }
  bool f32(float& v) {
    if (!need(4)) return false;
    const uint32_t bits = get_le(4);
    std::memcpy(&v, &bits, 4);
    return in_range(std::isfinite(v));
  }
  bool vec3(Vec3& v) { return f32(v.x) && f32(v.y) && f32(v.z); }
  bool quat(Quat& q) { return f32(q.x) && f32(q.y) && f32(q.z) && f32(q.w); }
  bool position(Vec3& v) {
    if (!need(9)) return false;
    for (float* c : {&v.x, &v.y, &v.z}) {
      uint32_t raw = get_le(3);
      if (raw == 0x800000) return fail(DecodeError::OutOfRange);  // -2^23: the encoder's range is symmetric
      if (raw & 0x800000) raw |= 0xFF000000;  // sign of the 24-bit value
      *c = static_cast<float>(static_cast<int32_t>(raw) * kPositionStep);
    }
    return true;
  }
  bool rotation(Quat& q) {
    if (!need(4)) return false;
    const uint32_t packed = get_le(4);
    const size_t largest = packed >> 30;
    float c[4] = {};
    double sum = 0;
    float biggest_small = 0;
    int shift = 20;
    for (size_t i = 0; i < 4; ++i) {
      if (i == largest) continue;
      const uint32_t code = (packed >> shift) & 0x3FF;
      if (code >= kQuatLevels) return fail(DecodeError::OutOfRange);
      c[i] = quat_value(code);
      sum += double(c[i]) * c[i];
      biggest_small = std::max(biggest_small, std::abs(c[i]));
      shift -= 10;
    }
    // Only what the encoder writes: a unit length within reach, the named component the largest.
    // Within rounding it is made strictly the largest, so that the sample encodes to these bytes again.
    const double rest = std::sqrt(std::max(0.0, 1.0 - sum));
    if (sum > 1.0 + kQuatSlack || rest + kQuatSlack < biggest_small) return fail(DecodeError::OutOfRange);
    c[largest] = static_cast<float>(rest);
    if (c[largest] <= biggest_small) c[largest] = std::nextafter(biggest_small, 2.0f);
    q = {c[0], c[1], c[2], c[3]};
    return true;
  }
  bool text(std::string& s, uint32_t min, uint32_t max) { return text_checked(s, min, max, is_valid_utf8); }
  bool plain(std::string& s, uint32_t min, uint32_t max) { return text_checked(s, min, max, is_plain_text); }
  bool view_bytes(ByteView& b, uint32_t max) {
    size_t len = 0;
    if (!byte_length(len, max)) return false;
    b = ByteView(data_ + pos_, len);
    pos_ += len;
    return true;
  }
  template <class E>
  bool enumeration(E& e, E max) {
    uint8_t n = 0;
    if (!u8(n, 0, static_cast<uint8_t>(max))) return false;
    e = static_cast<E>(n);
    return true;
  }
  template <class T>
  bool record(T& r) {
    return T::fields(*this, r);
  }
  template <class T>
  bool list(std::vector<T>& items, uint32_t max) {
    uint8_t count = 0;
    if (!count_of(count, max)) return false;
    items.resize(count);
    for (T& item : items)
      if (!record(item)) return false;
    return true;
  }
  bool values(std::vector<Value>& items, uint32_t max) {
    uint8_t count = 0;
    if (!count_of(count, max)) return false;
    items.resize(count);
    for (Value& item : items)
      if (!value(item)) return false;
    return true;
  }

 private:
  bool value(Value& item) {
    uint8_t tag = 0;
    if (!u8(tag, 0, std::variant_size_v<Value> - 1)) return false;
    switch (tag) {
      case 0: return read_as<int32_t>(item, [&](int32_t& v) { return i32(v, INT32_MIN, INT32_MAX); });
      case 1: return read_as<float>(item, [&](float& v) { return f32(v); });
      case 2: return read_as<std::string>(item, [&](std::string& v) { return text(v, 0, limits::kValueText); });
      case 3: return read_as<bool>(item, [&](bool& v) { return flag(v); });
      case 4: return read_as<Vec3>(item, [&](Vec3& v) { return vec3(v); });
      case 5: return read_as<Bytes>(item, [&](Bytes& v) { return owned_bytes(v, limits::kValueBytes); });
    }
    return false;
  }
  bool text_checked(std::string& s, uint32_t min, uint32_t max, bool (*valid)(std::string_view)) {
    uint8_t len = 0;
    if (!need(1)) return false;
    len = data_[pos_++];
    if (len < min || len > max) return fail(DecodeError::BadText);
    if (!need(len)) return false;
    const std::string_view bytes(reinterpret_cast<const char*>(data_ + pos_), len);
    if (!valid(bytes)) return fail(DecodeError::BadText);
    s.assign(bytes);
    pos_ += len;
    return true;
  }
  template <class T, class F>
  bool read_as(Value& item, F read) {
    T v{};
    if (!read(v)) return false;
    item = std::move(v);
    return true;
  }
  bool owned_bytes(Bytes& b, uint32_t max) {
    size_t len = 0;
    if (!byte_length(len, max)) return false;
    b.data.assign(data_ + pos_, data_ + pos_ + len);
    pos_ += len;
    return true;
  }
  bool byte_length(size_t& len, uint32_t max) {
    if (!need(2)) return false;
    len = get_le(2);
    if (len > max) return fail(DecodeError::OutOfRange);
    return need(len);
  }
  bool count_of(uint8_t& count, uint32_t max) {
    if (!need(1)) return false;
    count = data_[pos_++];
    if (count > max) return fail(DecodeError::TooMany);
    return true;
  }
  bool need(size_t n) {
    if (error != DecodeError::None) return false;
    if (size_ - pos_ < n) return fail(DecodeError::Truncated);
    return true;
  }
  bool in_range(bool ok) { return ok || fail(DecodeError::OutOfRange); }
  bool fail(DecodeError e) {
    if (error == DecodeError::None) error = e;
    return false;
  }
  uint32_t get_le(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(data_[pos_++]) << (8 * i);
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The length is unknown until the fields are written, so two zero bytes hold its place and are
// patched afterwards. max_body must fit in 16 bits; the largest in the tables is 20270.
template <class M>
bool encode_frame(const M& message, MessageKind kind, size_t max_body, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  out.push_back(static_cast<uint8_t>(kind));
  out.push_back(0);
  out.push_back(0);
  Writer writer(out);
  const bool ok = M::fields(writer, message);
  const size_t body = out.size() - start - kFrameHeaderBytes;
  if (!ok || body > max_body) {
    // Drops the header and any partial fields but keeps frames appended earlier, so one buffer can
    // collect a whole packet.
    out.resize(start);
    return false;
  }
  // Little-endian: a body of 300 bytes is stored as 44, 1.
  out[start + 1] = static_cast<uint8_t>(body);
  out[start + 2] = static_cast<uint8_t>(body >> 8);
  return true;
}

template <class M, class Variant>
DecodeError decode_body(ByteView body, size_t max_body, Variant& out) {
  if (body.size() > max_body) return DecodeError::Oversized;
  M message{};
  Reader reader(body);
  // A fields template can also return false by a check of its own, with no error in the reader;
  // that counts as OutOfRange, so a failure is never reported as None.
  if (!M::fields(reader, message)) return reader.error == DecodeError::None ? DecodeError::OutOfRange : reader.error;
  if (!reader.finished()) return DecodeError::TrailingBytes;
  out = std::move(message);
  return DecodeError::None;
}

}  // namespace

std::string_view decode_error_name(DecodeError e) {
  switch (e) {
    case DecodeError::None: return "none";
    case DecodeError::Truncated: return "truncated";
    case DecodeError::UnknownKind: return "unknown kind";
    case DecodeError::Oversized: return "oversized";
    case DecodeError::OutOfRange: return "out of range";
    case DecodeError::BadText: return "bad text";
    case DecodeError::TooMany: return "too many elements";
    case DecodeError::TrailingBytes: return "trailing bytes";
  }
  return "unknown error";
}

std::string_view message_kind_name(MessageKind kind) {
  switch (kind) {
// Each table row becomes one case returning the type's name as text. A number outside both tables
// falls through to "Unknown".
#define RF_ROOM_NAME(id, type, max) \
  case MessageKind::type: return #type;
    RF_ROOM_TO_RELAY_MESSAGES(RF_ROOM_NAME)
    RF_ROOM_TO_CLIENT_MESSAGES(RF_ROOM_NAME)
#undef RF_ROOM_NAME
  }
  return "Unknown";
}

// A limit of 0 is also valid, as for JoinLobby, so only the known flag tells an empty kind from a
// number that is no kind.
size_t max_body_bytes(uint8_t kind, bool* known) {
  if (known) *known = true;
  switch (kind) {
#define RF_ROOM_MAX(id, type, max) \
  case id: return max;
    RF_ROOM_TO_RELAY_MESSAGES(RF_ROOM_MAX)
    RF_ROOM_TO_CLIENT_MESSAGES(RF_ROOM_MAX)
#undef RF_ROOM_MAX
  }
  if (known) *known = false;
  return 0;
}

// An exhausted packet also gives Truncated, so test done() before each call. The bytes 02 00 00 06
// 00 00 yield two frames with empty bodies, kinds 2 and 6.
DecodeError FrameReader::next(Frame& out) {
  if (rest_.size() < kFrameHeaderBytes) {
    rest_ = {};
    return DecodeError::Truncated;
  }
  const size_t length = size_t(rest_[1]) | (size_t(rest_[2]) << 8);
  if (rest_.size() - kFrameHeaderBytes < length) {
    // Emptying the rest makes done() true, so a loop that runs until done() ends after an error
    // too.
    rest_ = {};
    return DecodeError::Truncated;
  }
  out.kind = rest_[0];
  out.body = rest_.subspan(kFrameHeaderBytes, length);
  rest_ = rest_.subspan(kFrameHeaderBytes + length);
  return DecodeError::None;
}

// Only kinds sent to the relay have a case here, so a client-bound kind such as 64 gives
// UnknownKind. The overload below is the reverse.
DecodeError decode(const Frame& frame, ToRelayMessage& out) {
  switch (frame.kind) {
#define RF_ROOM_DECODE(id, type, max) \
  case id: return decode_body<type>(frame.body, max, out);
    RF_ROOM_TO_RELAY_MESSAGES(RF_ROOM_DECODE)
#undef RF_ROOM_DECODE
  }
  return DecodeError::UnknownKind;
}

DecodeError decode(const Frame& frame, ToClientMessage& out) {
  switch (frame.kind) {
#define RF_ROOM_DECODE(id, type, max) \
  case id: return decode_body<type>(frame.body, max, out);
    RF_ROOM_TO_CLIENT_MESSAGES(RF_ROOM_DECODE)
#undef RF_ROOM_DECODE
  }
  return DecodeError::UnknownKind;
}

// Defines one encode overload per message type, each bound to its own kind and body limit;
// encode_any relies on overload resolution to choose among them.
#define RF_ROOM_ENCODE_DEF(id, type, max)                              \
  bool encode(const type& message, std::vector<uint8_t>& out) {        \
    return encode_frame(message, MessageKind::type, max, out);         \
  }
RF_ROOM_TO_RELAY_MESSAGES(RF_ROOM_ENCODE_DEF)
RF_ROOM_TO_CLIENT_MESSAGES(RF_ROOM_ENCODE_DEF)
#undef RF_ROOM_ENCODE_DEF

bool encode_any(const ToRelayMessage& message, std::vector<uint8_t>& out) {
  return std::visit(
      [&](const auto& m) {
        // The branch must be resolved at compile time, because no encode overload takes a
        // monostate.
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) return false;
        else return encode(m, out);
      },
      message);
}

bool encode_any(const ToClientMessage& message, std::vector<uint8_t>& out) {
  return std::visit(
      [&](const auto& m) {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) return false;
        else return encode(m, out);
      },
      message);
}

}  // namespace rf::room
