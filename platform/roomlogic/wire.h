#pragma once
// The room protocol: one table of message kinds, and the codec.
//
// A packet is a sequence of frames; a frame is `kind:u8 length:u16le body[length]`. Integers are
// little-endian, floats IEEE-754 binary32 (finite only), text is `u8 length` + UTF-8 (lengths and
// limits in bytes), plain text is text without control characters (plain_text.h), opaque bytes
// `u16 length` + bytes, a value list `u8 count` + (`u8 type` + value)*.
//
// Decoding checks the frame's size first (against the kind's largest body), then every field's range,
// then that no byte is left over; only then is the message handed on. Bad input never asserts: it is
// reported as a DecodeError and the caller drops and counts it.
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "plain_text.h"
#include "wire_messages.h"

namespace rf::room {

// clang-format off
//            kind  message                 largest body (bytes)
#define RF_ROOM_TO_RELAY_MESSAGES(X)          \
  X(  1, Hello,                   100)        \
  X(  2, JoinLobby,                 0)        \
  X(  3, JoinRandom,                0)        \
  X(  4, CreateRoom,               36)        \
  X(  5, JoinRoom,                 33)        \
  X(  6, LeaveRoom,                 0)        \
  X(  7, SetNickname,              65)        \
  X(  8, SetProperty,              41)        \
  X(  9, SetMaster,                 4)        \
  X( 10, Instantiate,            8341)        \
  X( 11, Destroy,                   4)        \
  X( 12, DestroyPlayerObjects,      4)        \
  X( 13, DestroyAll,                0)        \
  X( 14, RequestOwnership,          4)        \
  X( 15, RemoteCall,             8315)        \
  X( 16, StateUpdate,            1030)        \
  X( 17, TransformUpdate,          25)        \
  X( 18, SetScene,                 65)        \
  X( 19, AnswerOwnership,           9)        \
  X( 20, RedeemTicket,            258)

#define RF_ROOM_TO_CLIENT_MESSAGES(X)         \
  X( 64, Welcome,                   8)        \
  X( 65, JoinedLobby,               0)        \
  X( 66, JoinedRoom,            21294)        \
  X( 67, JoinRandomFailed,        201)        \
  X( 68, OperationFailed,         202)        \
  X( 69, LeftRoom,                  0)        \
  X( 70, PlayerJoined,            662)        \
  X( 71, PlayerLeft,                4)        \
  X( 72, MasterChanged,             4)        \
  X( 73, PropertyChanged,          41)        \
  X( 74, NicknameChanged,          69)        \
  X( 75, Instantiated,           8349)        \
  X( 76, Destroyed,                 4)        \
  X( 77, PlayerObjectsDestroyed,    4)        \
  X( 78, AllObjectsDestroyed,       0)        \
  X( 79, OwnerChanged,              8)        \
  X( 80, RemoteCallRelayed,      8314)        \
  X( 81, StateRelayed,           1030)        \
  X( 82, TransformRelayed,         25)        \
  X( 83, SceneChanged,             65)        \
  X( 84, Kick,                    202)        \
  X( 85, OwnershipRequested,        8)        \
  X( 86, MoveToNode,              514)
// clang-format on

enum class MessageKind : uint8_t {
#define RF_ROOM_KIND(id, type, max) type = id,
  RF_ROOM_TO_RELAY_MESSAGES(RF_ROOM_KIND) RF_ROOM_TO_CLIENT_MESSAGES(RF_ROOM_KIND)
#undef RF_ROOM_KIND
};

#define RF_ROOM_ALT(id, type, max) , type
using ToRelayMessage = std::variant<std::monostate RF_ROOM_TO_RELAY_MESSAGES(RF_ROOM_ALT)>;
using ToClientMessage = std::variant<std::monostate RF_ROOM_TO_CLIENT_MESSAGES(RF_ROOM_ALT)>;
#undef RF_ROOM_ALT

constexpr size_t kFrameHeaderBytes = 3;

enum class DecodeError : uint8_t {
  None = 0,
  Truncated,      // fewer bytes than the frame header or a field needs
  UnknownKind,    // not a kind of this direction
  Oversized,      // body longer than the kind allows
  OutOfRange,     // a number, flag, enum or float outside its range
  BadText,        // text too long, too short or not UTF-8; plain text holding a control character
  TooMany,        // a list with more elements than allowed
  TrailingBytes,  // body longer than its fields
};
std::string_view decode_error_name(DecodeError e);

std::string_view message_kind_name(MessageKind kind);
// Largest body of a kind; 0 when the number is no kind at all (and `known` false).
size_t max_body_bytes(uint8_t kind, bool* known = nullptr);

// One frame inside a packet, pointing into it.
struct Frame {
  uint8_t kind = 0;
  ByteView body;
};

// Walks the frames of one packet. After an error the rest of the packet cannot be framed.
class FrameReader {
 public:
  explicit FrameReader(ByteView packet) : rest_(packet) {}
  bool done() const { return rest_.empty(); }
  // Takes the next frame; checks only the header (the body's size against the kind comes in decode).
  DecodeError next(Frame& out);

 private:
  ByteView rest_;
};

// Decodes one frame of the given direction. On error `out` is left in an unspecified alternative.
DecodeError decode(const Frame& frame, ToRelayMessage& out);
DecodeError decode(const Frame& frame, ToClientMessage& out);

// Appends one frame. Refuses (false, nothing appended) a message whose fields break their ranges.
#define RF_ROOM_ENCODE_DECL(id, type, max) [[nodiscard]] bool encode(const type& message, std::vector<uint8_t>& out);
RF_ROOM_TO_RELAY_MESSAGES(RF_ROOM_ENCODE_DECL)
RF_ROOM_TO_CLIENT_MESSAGES(RF_ROOM_ENCODE_DECL)
#undef RF_ROOM_ENCODE_DECL

// Encodes any alternative of a message variant (the monostate encodes nothing and fails).
[[nodiscard]] bool encode_any(const ToRelayMessage& message, std::vector<uint8_t>& out);
[[nodiscard]] bool encode_any(const ToClientMessage& message, std::vector<uint8_t>& out);

}  // namespace rf::room
