// The room protocol's codec: what is encoded decodes to the same message, and what breaks the table's
// sizes or ranges is rejected with the right error, never accepted and never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "connection_state.h"
#include "disconnect_cause.h"
#include "wire.h"

namespace rf::room {
namespace {

using Bytes8 = std::vector<uint8_t>;

// Holds one value of each of six types in its data list (int32, float, text, bool, Vec3, Bytes),
// so a single spawn takes the codec through all of them. The text mixes Chinese and Thai, whose
// characters take three bytes each in UTF-8, and the byte value includes 0 and 255.
SpawnInfo sample_spawn() {
  return {1001,
          "Hero/Archer",
          {1.5f, -200.0f, 0.25f},
          {0, 0, 0.7071f, 0.7071f},
          3,
          {int32_t(-7), 2.5f, std::string("敌人 ผู้เล่น"), true, Vec3{1, 2, 3}, Bytes{{0, 255, 7}}},
          false,
          true};
}

// The round-trip test walks this list and nothing else, so a new client message is covered only
// once it has an entry here. Kinds with branches appear more than once: a yes and a no answer,
// three call targets, a state payload of five bytes and an empty one.
std::vector<ToRelayMessage> to_relay_samples() {
  // Static, so the array outlives the return: the messages in the list carry ByteViews built from
  // it, and a local array would be gone by the time the caller encodes them.
  static const uint8_t payload[] = {1, 2, 3, 4, 5};
  return {Hello{kProtocolVersion, "1.0.3", "gust123"},
          JoinLobby{},
          JoinRandom{},
          CreateRoom{"", 8, true, true},
          CreateRoom{"room", 1, false, false},
          JoinRoom{"room-17"},
          LeaveRoom{},
          SetNickname{"玩家"},
          SetProperty{2, {"score", -40}},
          SetMaster{3},
          Instantiate{sample_spawn()},
          Destroy{2005},
          DestroyPlayerObjects{2},
          DestroyAll{},
          RequestOwnership{150},
          AnswerOwnership{150, 4, true},
          AnswerOwnership{2001, 1, false},
          RemoteCall{42, "C_box", CallTarget::All, 0, {Vec3{-3, 17, 0}}},
          RemoteCall{1003, "AddScore", CallTarget::OwnerOfView, 0, {}},
          RemoteCall{1003, "AddScore", CallTarget::Actor, 5, {}},
          StateUpdate{150, ByteView(payload)},
          StateUpdate{150, ByteView()},
          TransformUpdate{1001, {123456, {1, 2, 3}, {0, 0, 0, 1}, 0x1}},
          SetScene{"room_game"},
          RedeemTicket{ByteView(payload)}};
}

// The relay's side of the same idea, with edge values placed among the ordinary ones: an empty
// nickname, the largest int32 as a property, owner 0, and a player without properties beside one
// that has some.
std::vector<ToClientMessage> to_client_samples() {
  static const uint8_t payload[] = {9, 8, 7};
  JoinedRoom joined{"room", 2, 1, 8, true, true, "room_game", {}};
  // Filled in after construction, so the nested lists (players, and properties inside each player)
  // are exercised with both one element and none.
  joined.players = {{1, "a", {{"score", 10}}}, {2, "ข", {}}};
  return {Welcome{77, 4096},
          JoinedLobby{},
          joined,
          JoinRandomFailed{"no open room with a free place"},
          OperationFailed{static_cast<uint8_t>(MessageKind::Destroy), "not the owner of the object"},
          LeftRoom{},
          PlayerJoined{{3, "c", {{"score", 0}, {"kills", 2}}}},
          PlayerLeft{3},
          MasterChanged{2},
          PropertyChanged{2, {"score", 2147483647}},
          NicknameChanged{2, ""},
          Instantiated{sample_spawn(), 1, 2},
          Destroyed{1001},
          PlayerObjectsDestroyed{4},
          AllObjectsDestroyed{},
          OwnerChanged{150, 0},
          RemoteCallRelayed{1, 42, "C_box", {Vec3{1, 2, 0}}},
          StateRelayed{150, ByteView(payload)},
          TransformRelayed{1001, {1, {0, 0, 0}, {0, 0, 0, 1}, 0}},
          SceneChanged{"room_name"},
          Kick{static_cast<uint8_t>(DisconnectCause::DisconnectByServerLogic), "too many bad packets"},
          OwnershipRequested{150, 3},
          MoveToNode{"relay-eu-2.example.net", 7771, ByteView(payload)}};
}

// Decoding and encoding again must give the very same bytes: every field survives the trip.
template <class Variant>
void expect_round_trip(const Variant& message) {
  // The ASSERT macros return from this helper only. A message that fails here is reported by its
  // variant index, and the caller's loop still goes on to the next one.
  Bytes8 first;
  ASSERT_TRUE(encode_any(message, first)) << "alternative " << message.index();
  FrameReader frames(first);
  Frame frame;
  ASSERT_EQ(frames.next(frame), DecodeError::None);
  // One encode must yield exactly one frame; bytes left over would mean that the length in the
  // header disagrees with what was written.
  EXPECT_TRUE(frames.done());
  Variant decoded;
  ASSERT_EQ(decode(frame, decoded), DecodeError::None) << "alternative " << message.index();
  EXPECT_EQ(decoded.index(), message.index());
  // Comparing bytes works for every message type alike, with no need for an equality operator on
  // each, and still holds where the wire form stores a value less exactly than the struct does.
  Bytes8 second;
  ASSERT_TRUE(encode_any(decoded, second));
  EXPECT_EQ(first, second) << "alternative " << message.index();
}

TEST(WireCodec, EveryClientMessageSurvivesARoundTrip) {
  for (const ToRelayMessage& m : to_relay_samples()) expect_round_trip(m);
}

TEST(WireCodec, EveryRelayMessageSurvivesARoundTrip) {
  for (const ToClientMessage& m : to_client_samples()) expect_round_trip(m);
}

// Complements the byte comparison, which cannot notice a field that the encoder leaves out both
// times: here the decoded struct itself is compared with the one that was sent.
TEST(WireCodec, DecodedFieldsKeepTheirValues) {
  Bytes8 bytes;
  ASSERT_TRUE(encode(Instantiate{sample_spawn()}, bytes));
  FrameReader frames(bytes);
  Frame frame;
  ASSERT_EQ(frames.next(frame), DecodeError::None);
  ToRelayMessage decoded;
  ASSERT_EQ(decode(frame, decoded), DecodeError::None);
  EXPECT_EQ(std::get<Instantiate>(decoded).spawn, sample_spawn());
}

// Relies on encode appending to the buffer instead of replacing it, so three calls on one vector
// build a packet of three frames.
TEST(WireCodec, APacketCarriesSeveralFramesInOrder) {
  Bytes8 packet;
  ASSERT_TRUE(encode(Destroy{1001}, packet));
  ASSERT_TRUE(encode(SetMaster{2}, packet));
  ASSERT_TRUE(encode(DestroyAll{}, packet));
  FrameReader frames(packet);
  std::vector<size_t> kinds;
  // The reader moves on by one frame at each call to next. An error leaves the test through the
  // ASSERT, so a packet that cannot be read does not keep the loop going.
  while (!frames.done()) {
    Frame frame;
    ASSERT_EQ(frames.next(frame), DecodeError::None);
    ToRelayMessage m;
    ASSERT_EQ(decode(frame, m), DecodeError::None);
    kinds.push_back(m.index());
  }
  // The expected indices are taken from default-built messages, so reordering the variant's
  // alternatives does not break this check.
  EXPECT_EQ(kinds, (std::vector<size_t>{ToRelayMessage(Destroy{}).index(), ToRelayMessage(SetMaster{}).index(),
                                        ToRelayMessage(DestroyAll{}).index()}));
}

// A frame with a valid header: kind, then the body's length, then the body.
Bytes8 frame_of(uint8_t kind, const Bytes8& body) {
  // The length is 16 bits, low byte first: a body of 1031 bytes gives 7, then 4 (4 * 256 + 7). It
  // is cut to those 16 bits, so bodies must stay below 65536 bytes for the header to be true.
  Bytes8 out;
  out.reserve(3 + body.size());
  out.push_back(kind);
  out.push_back(uint8_t(body.size()));
  out.push_back(uint8_t(body.size() >> 8));
  for (uint8_t b : body) out.push_back(b);
  return out;
}

// The value goes through uint32_t so that shifting a negative number is well defined and keeps its
// two's complement bits: -5 becomes FB FF FF FF.
Bytes8 le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// Mind the brackets in the parts: braces list the bytes themselves, so {1, 4} is two bytes, while
// Bytes8(9, 0) in parentheses is nine zeros.
Bytes8 cat(std::initializer_list<Bytes8> parts) {
  Bytes8 out;
  for (const Bytes8& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A one-byte length and then the raw bytes, with no terminator: "C_box" becomes 5 and five
// characters, and "" a single 0. The bytes are not checked, which lets the cases below carry
// broken UTF-8. Keep the text within 255 bytes, or the length wraps.
Bytes8 text(std::string_view s) {
  Bytes8 out;
  out.reserve(1 + s.size());
  out.push_back(uint8_t(s.size()));
  for (char c : s) out.push_back(uint8_t(c));
  return out;
}

// Copies the bit pattern instead of converting the number: 1.0f is 0x3F800000 and goes out as 00
// 00 80 3F. Infinity passes through unchanged, as a case below needs.
Bytes8 f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return le32(static_cast<int32_t>(bits));
}

// A well-formed RemoteCall body up to its arguments, so that single fields can be broken.
Bytes8 call_head(uint8_t target = 0) { return cat({le32(42), text("C_box"), {target}, le32(0)}); }

// The expected error may come from either stage, reading the frame or decoding its body; the test
// keeps the first one that occurs.
struct RejectCase {
  const char* name;
  Bytes8 packet;
  DecodeError expected;
};

// Which error wins depends on the order of the checks, and several cases pin that order. A state
// length of 0x0401 (1025) with all its bytes present is Oversized, because the whole body exceeds
// its kind's limit; with only 10 bytes present the body fits, and the length field itself is
// OutOfRange. In the same way a 33-byte nickname overflows its frame, while a 33-byte version fits
// in the larger Hello and fails as text.
TEST(WireCodec, BrokenFramesAreRejectedWithTheirReason) {
  // Twelve valid bytes; the last case drops one of them, so that only the missing byte can be the
  // reason for the error.
  const Bytes8 valid_vec3 = cat({f32(1), f32(2), f32(3)});
  // Each packet should be wrong in one way only, or an earlier check may answer for the one being
  // tested. The call with 17 arguments carries just the count, which shows that the count is
  // refused before any argument is read. In the rotation case the ten bits from bit 20 hold 1023,
  // one past the last code.
  const std::vector<RejectCase> cases = {
      {"header cut short", {16, 4}, DecodeError::Truncated},
      {"length beyond the packet", {11, 10, 0, 1, 2}, DecodeError::Truncated},
      {"kind of no message", frame_of(200, {}), DecodeError::UnknownKind},
      {"relay kind sent by a client", frame_of(64, cat({le32(1), le32(2)})), DecodeError::UnknownKind},
      {"body longer than the kind allows", frame_of(11, Bytes8(5, 0)), DecodeError::Oversized},
      {"field cut short", frame_of(11, {1, 2}), DecodeError::Truncated},
      {"trailing bytes", frame_of(4, cat({text(""), {8, 1, 1, 0}})), DecodeError::TrailingBytes},
      {"view id 0", frame_of(11, le32(0)), DecodeError::OutOfRange},
      {"negative view id", frame_of(11, le32(-5)), DecodeError::OutOfRange},
      {"call target past the last", frame_of(15, cat({call_head(4), {0}})), DecodeError::OutOfRange},
      {"flag that is neither 0 nor 1", frame_of(4, cat({text(""), {8, 2, 1}})), DecodeError::OutOfRange},
      {"room of 0 players", frame_of(4, cat({text(""), {0, 1, 1}})), DecodeError::OutOfRange},
      {"room of 33 players", frame_of(4, cat({text(""), {33, 1, 1}})), DecodeError::OutOfRange},
      {"a rotation code past the last (1022)",
       frame_of(17, cat({le32(1001), le32(0), Bytes8(9, 0), le32(static_cast<int32_t>((3u << 30) | (1023u << 20))), le32(0)})),
       DecodeError::OutOfRange},
      {"infinity in a value", frame_of(15, cat({call_head(), {1, 1}, f32(INFINITY)})), DecodeError::OutOfRange},
      {"nickname that is not UTF-8", frame_of(7, text("\xC3\x28")), DecodeError::BadText},
      {"overlong UTF-8", frame_of(7, text("\xE0\x80\xAF")), DecodeError::BadText},
      {"game version over 32 bytes", frame_of(1, cat({{1, 0}, text(std::string(33, 'v')), text("")})),
       DecodeError::BadText},
      {"nickname frame over its kind's size", frame_of(7, text(std::string(33, 'a'))), DecodeError::Oversized},
      {"empty method name", frame_of(15, cat({le32(42), text(""), {0}, le32(0), {0}})), DecodeError::BadText},
      {"17 call arguments", frame_of(15, cat({call_head(), {17}})), DecodeError::TooMany},
      {"unknown value type", frame_of(15, cat({call_head(), {1, 6}})), DecodeError::OutOfRange},
      {"bytes value over 512", frame_of(15, cat({call_head(), {1, 5, 0x01, 0x02}})), DecodeError::OutOfRange},
      {"state payload over 1024", frame_of(16, cat({le32(150), {0x01, 0x04}, Bytes8(1025, 0)})),
       DecodeError::Oversized},
      {"state payload length over 1024", frame_of(16, cat({le32(150), {0x01, 0x04}, Bytes8(10, 0)})),
       DecodeError::OutOfRange},
      {"state payload length past the body", frame_of(16, cat({le32(150), {10, 0}, {1, 2}})), DecodeError::Truncated},
      {"vector cut short", frame_of(15, cat({call_head(), {1, 4}, Bytes8(valid_vec3.begin(), valid_vec3.end() - 1)})),
       DecodeError::Truncated},
  };
  for (const RejectCase& c : cases) {
    FrameReader frames(c.packet);
    Frame frame;
    DecodeError error = frames.next(frame);
    ToRelayMessage out;
    // The body is decoded only when the header was read; otherwise the frame holds nothing to
    // decode and the header's error stands. Decoding into ToRelayMessage is what makes kind 64, a
    // relay message, unknown here.
    if (error == DecodeError::None) error = decode(frame, out);
    EXPECT_EQ(error, c.expected) << c.name << ": got " << decode_error_name(error);
  }
}

TEST(WireCodec, TheEncoderRefusesWhatTheDecoderWouldReject) {
  // One byte more than a state payload may have.
  static const uint8_t big[limits::kStateBytes + 1] = {};
  Instantiate nan_position{sample_spawn()};
  nan_position.spawn.position.x = std::numeric_limits<float>::quiet_NaN();
  RemoteCall many{42, "m", CallTarget::All, 0, std::vector<Value>(17, Value(int32_t(1)))};
  Instantiate empty_template{sample_spawn()};
  empty_template.spawn.template_name.clear();
  // A marker byte already in the buffer. Since encode appends, a refused message must leave
  // earlier frames of the packet as they were, neither cleared nor followed by part of a frame.
  Bytes8 out{0xAB};
  EXPECT_FALSE(encode(SetNickname{std::string(33, 'x')}, out));
  EXPECT_FALSE(encode(SetNickname{"\xFF"}, out));
  EXPECT_FALSE(encode(nan_position, out));
  EXPECT_FALSE(encode(many, out));
  EXPECT_FALSE(encode(empty_template, out));
  EXPECT_FALSE(encode(StateUpdate{150, ByteView(big)}, out));
  EXPECT_FALSE(encode(CreateRoom{"", 0, true, true}, out));
  EXPECT_FALSE(encode(Destroy{0}, out));
  // A refused message leaves nothing half-written behind.
  EXPECT_EQ(out, Bytes8{0xAB});
}

// Fills fields up to their limits and sends the result through the full round trip. If a field
// limit is raised without raising the size allowed for its kind, the encode or decode step fails
// here.
TEST(WireCodec, TheLargestLegalMessagesFitTheirKinds) {
  Instantiate inst{sample_spawn()};
  inst.spawn.template_name = std::string(limits::kTemplate, 't');
  inst.spawn.data.assign(limits::kValues, Value(Bytes{std::vector<uint8_t>(limits::kValueBytes, 1)}));
  JoinedRoom joined{std::string(limits::kRoomName, 'r'), 1, 1, 32, true, true, std::string(limits::kScene, 's'), {}};
  for (int a = 1; a <= int(limits::kPlayersPerRoom); ++a) {
    PlayerRecord p{a, std::string(limits::kNickname, 'n'), {}};
    for (uint32_t k = 0; k < limits::kPropertiesPerPlayer; ++k)
      p.properties.push_back({std::string(limits::kPropertyKey - 1, 'k') + char('a' + k), INT32_MIN});
    joined.players.push_back(p);
  }
  const std::vector<uint8_t> ticket(limits::kTicketBytes, 0x5A);
  const std::vector<ToRelayMessage> to_relay = {inst, Hello{UINT16_MAX, std::string(32, 'v'), std::string(32, 'n')},
                                                RedeemTicket{ByteView(ticket)}};
  const std::vector<ToClientMessage> to_client = {
      joined, Instantiated{inst.spawn, INT32_MAX, INT32_MAX},
      MoveToNode{std::string(limits::kHost, 'h'), UINT16_MAX, ByteView(ticket)}};
  for (const auto& m : to_relay) expect_round_trip(m);
  for (const auto& m : to_client) expect_round_trip(m);
}

// The check is strict, beyond the shape of the sequences: overlong forms, surrogates and values
// above U+10FFFF are refused too.
TEST(WireCodec, Utf8CheckAcceptsTextAndRejectsBrokenSequences) {
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("正在生成敌人"));
  EXPECT_TRUE(is_valid_utf8("ถูกผู้เล่นทำลาย"));
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x8E\xAE"));  // U+1F3AE
  // In order: a continuation byte on its own, an overlong "/", the surrogate U+D800, U+110000 (one
  // past the last code point), a three-byte sequence cut after two, and a five-byte form, which
  // UTF-8 does not have.
  for (const char* bad : {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\xF8\x88\x80\x80\x80"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

// Both the spelling and the position of each name are fixed by this table, so inserting a state in
// the middle shifts the numbers after it and fails here.
TEST(ConnectionStateNames, TwentyOneNamesInTheirFixedOrder) {
  const char* expected[] = {"Uninitialized",
                            "PeerCreated",
                            "Queued",
                            "Authenticated",
                            "JoinedLobby",
                            "DisconnectingFromMasterserver",
                            "ConnectingToGameserver",
                            "ConnectedToGameserver",
                            "Joining",
                            "Joined",
                            "Leaving",
                            "DisconnectingFromGameserver",
                            "ConnectingToMasterserver",
                            "QueuedComingFromGameserver",
                            "Disconnecting",
                            "Disconnected",
                            "ConnectedToMaster",
                            "ConnectingToNameServer",
                            "ConnectedToNameServer",
                            "DisconnectingFromNameServer",
                            "Authenticating"};
  // The loop runs to the constant but indexes the table above, so the two must grow together.
  for (int i = 0; i < kConnectionStateCount; ++i) EXPECT_EQ(connection_state_name(i), expected[i]) << i;
  EXPECT_EQ(connection_state_name(ConnectionState::ConnectedToMaster), "ConnectedToMaster");
  // The valid numbers are 0 to 20; the first number past the end and a negative one both give a
  // name instead of reading outside the table.
  EXPECT_EQ(connection_state_name(21), "Unknown");
  EXPECT_EQ(connection_state_name(-1), "Unknown");
}

// Goes through number, cause and name together, so a change to either mapping shows up as a wrong
// name.
TEST(DisconnectCauses, NumbersFromTheRelayMapToNamedCauses) {
  EXPECT_EQ(disconnect_cause_name(disconnect_cause_from_number(6)), "DisconnectByServerLogic");
  EXPECT_EQ(disconnect_cause_name(disconnect_cause_from_number(8)), "InvalidVersion");
  // Unknown numbers (a newer relay) and 0 still read as a server-side disconnection.
  EXPECT_EQ(disconnect_cause_from_number(0), DisconnectCause::DisconnectByServerReasonUnknown);
  // Any number without a cause of its own has to end at the same fallback as 0; 250 stands for a
  // number this build does not know.
  EXPECT_EQ(disconnect_cause_from_number(250), DisconnectCause::DisconnectByServerReasonUnknown);
  EXPECT_EQ(disconnect_cause_name(DisconnectCause::ClientTimeout), "ClientTimeout");
}

}  // namespace
}  // namespace rf::room
