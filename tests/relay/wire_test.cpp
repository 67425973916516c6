// The room protocol's codec: what is encoded decodes to the same message, and what breaks the table's
// sizes or ranges is rejected with the right error, never accepted and never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "connection_state.h"
#include "disconnect_cause.h"
#include "message_members.h"
#include "wire.h"

namespace rf::room {
namespace {

using Bytes8 = std::vector<uint8_t>;

SpawnInfo sample_spawn() {
  return {1001,
          "Hero/Archer",
          {1.5f, -200.0f, 0.25f},
          {0, 0, 0.7071f, 0.7071f},
          3,
          {int32_t(-7), 2.5f, std::string("敌人 ผู้เล่น"), true, Vec3{1, 2, 3}, Bytes{{0, 255, 7}}},
          true,
          true};
}

// Samples of every kind; over the samples of a kind, every member holds something other than its
// default at least once, so that a member the codec loses or mixes up shows. Transform samples are
// on the quantisation grid (positions in 1/256 steps, a half turn about z), so they come back exact.
std::vector<ToRelayMessage> to_relay_samples() {
  static const uint8_t payload[] = {1, 2, 3, 4, 5};
  return {Hello{7, "1.0.3", "正在生成敌人正在生成敌人正在生成"},  // 16 characters, 48 bytes
          JoinLobby{},
          JoinRandom{},
          CreateRoom{"", 8, true, true},
          CreateRoom{"room", 1, false, false},
          JoinRoom{"room-17"},
          LeaveRoom{},
          SetNickname{"玩家 one"},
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
          TransformUpdate{1001, {123456, {1, 2, 3}, {0, 0, 1, 0}, 0x1}},
          SetScene{"room_game"},
          RedeemTicket{ByteView(payload)}};
}

std::vector<ToClientMessage> to_client_samples() {
  static const uint8_t payload[] = {9, 8, 7};
  JoinedRoom joined{"room", 2, 1, 8, true, true, "room_game", {}};
  joined.players = {{1, "a", {{"score", 10}}}, {2, "ข", {}}};
  return {Welcome{77, 4096},
          JoinedLobby{},
          joined,
          JoinedRoom{"room-2", 1, 1, 1, false, false, "", {{1, "", {}}}},
          JoinRandomFailed{"no open room with a free place"},
          OperationFailed{static_cast<uint8_t>(MessageKind::Destroy), "not the owner of the object"},
          LeftRoom{},
          PlayerJoined{{3, "c", {{"score", 0}, {"kills", 2}}}},
          PlayerLeft{3},
          MasterChanged{2},
          PropertyChanged{2, {"score", 2147483647}},
          NicknameChanged{2, ""},
          NicknameChanged{3, "新的名字"},
          Instantiated{sample_spawn(), 1, 2},
          Destroyed{1001},
          PlayerObjectsDestroyed{4},
          AllObjectsDestroyed{},
          OwnerChanged{150, 0},
          OwnerChanged{151, 3},
          RemoteCallRelayed{1, 42, "C_box", {Vec3{1, 2, 0}}},
          StateRelayed{150, ByteView(payload)},
          TransformRelayed{1001, {77, {-3.5f, 0.25f, 10}, {0, 0, 1, 0}, 0x5}},
          SceneChanged{"room_name"},
          Kick{static_cast<uint8_t>(DisconnectCause::DisconnectByServerLogic), "too many bad packets"},
          OwnershipRequested{150, 3},
          MoveToNode{"relay-eu-2.example.net", 7771, ByteView(payload)}};
}

#define RF_ROOM_KIND_NAME(id, type, max) #type,
const char* const kToRelayNames[] = {"(none)", RF_ROOM_TO_RELAY_MESSAGES(RF_ROOM_KIND_NAME)};
const char* const kToClientNames[] = {"(none)", RF_ROOM_TO_CLIENT_MESSAGES(RF_ROOM_KIND_NAME)};
#undef RF_ROOM_KIND_NAME
const char* kind_name(const ToRelayMessage& m) { return kToRelayNames[m.index()]; }
const char* kind_name(const ToClientMessage& m) { return kToClientNames[m.index()]; }

// Applies `check(message)` to the message struct a variant holds.
template <class Variant, class Check>
void with_message(const Variant& v, Check check) {
  std::visit(
      [&](const auto& m) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) check(m);
      },
      v);
}

// Decoding gives back the value of every member, and encoding the decoded message the same bytes.
template <class Variant>
void expect_round_trip(const Variant& message) {
  Bytes8 first;
  ASSERT_TRUE(encode_any(message, first)) << kind_name(message);
  FrameReader frames(first);
  Frame frame;
  ASSERT_EQ(frames.next(frame), DecodeError::None);
  EXPECT_TRUE(frames.done());
  Variant decoded;
  ASSERT_EQ(decode(frame, decoded), DecodeError::None) << kind_name(message);
  ASSERT_EQ(decoded.index(), message.index()) << kind_name(message);
  with_message(message, [&](const auto& sent) {
    using M = std::decay_t<decltype(sent)>;
    EXPECT_EQ(test_support::differing_members(std::get<M>(decoded), sent), 0u)
        << kind_name(message) << ": members (one bit each) that came back with another value";
  });
  Bytes8 second;
  ASSERT_TRUE(encode_any(decoded, second));
  EXPECT_EQ(first, second) << kind_name(message);
}

// Every kind of the direction has a sample, and its samples together set every member.
template <class Variant>
void expect_every_kind_sampled(const std::vector<Variant>& samples, const char* const* names) {
  constexpr size_t kinds = std::variant_size_v<Variant>;
  std::vector<uint32_t> set(kinds, 0), all(kinds, 0);
  std::vector<bool> seen(kinds, false);
  for (const Variant& v : samples) {
    with_message(v, [&](const auto& m) {
      using M = std::decay_t<decltype(m)>;
      seen[v.index()] = true;
      set[v.index()] |= test_support::differing_members(m, M{});
      all[v.index()] = (1u << test_support::member_count<M>()) - 1;
    });
  }
  for (size_t i = 1; i < kinds; ++i) {
    EXPECT_TRUE(seen[i]) << names[i] << " has no sample";
    EXPECT_EQ(set[i], all[i]) << names[i] << ": members (one bit each) that no sample sets";
  }
}

TEST(WireCodec, EveryKindHasSamplesThatSetEveryMember) {
  expect_every_kind_sampled(to_relay_samples(), kToRelayNames);
  expect_every_kind_sampled(to_client_samples(), kToClientNames);
}

TEST(WireCodec, EveryMemberOfEveryMessageIsOnTheWire) {
  // A member left out of a field list is lost by encoder and decoder alike, which a comparison of bytes
  // never sees; counted here, it shows whatever the samples hold.
#define RF_ROOM_CHECK_FIELDS(id, type, max) \
  EXPECT_EQ(test_support::member_count<type>(), test_support::field_count<type>()) << #type;
  RF_ROOM_TO_RELAY_MESSAGES(RF_ROOM_CHECK_FIELDS)
  RF_ROOM_TO_CLIENT_MESSAGES(RF_ROOM_CHECK_FIELDS)
  RF_ROOM_CHECK_FIELDS(0, Property, 0)
  RF_ROOM_CHECK_FIELDS(0, PlayerRecord, 0)
  RF_ROOM_CHECK_FIELDS(0, SpawnInfo, 0)
  RF_ROOM_CHECK_FIELDS(0, TransformSample, 0)
#undef RF_ROOM_CHECK_FIELDS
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

struct RejectCase {
  const char* name;
  Bytes8 packet;
  DecodeError expected;
  bool to_client = false;  // a frame from the relay, decoded by the client
};

// A name holding `bad` between two letters; each kind of control character a name must not hold.
std::string with(std::string_view bad) { return "a" + std::string(bad) + "b"; }

TEST(WireCodec, BrokenFramesAreRejectedWithTheirReason) {
  const Bytes8 valid_vec3 = cat({f32(1), f32(2), f32(3)});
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
      {"nickname frame over its kind's size", frame_of(7, text(std::string(65, 'a'))), DecodeError::Oversized},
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
      // Names hold no control characters, so that they show, and log, as one line.
      {"nickname with a newline", frame_of(7, text(with("\n"))), DecodeError::BadText},
      {"nickname with a carriage return", frame_of(7, text(with("\r"))), DecodeError::BadText},
      {"nickname with a tab", frame_of(7, text(with("\t"))), DecodeError::BadText},
      {"nickname with a NUL", frame_of(7, text(with(std::string_view("\0", 1)))), DecodeError::BadText},
      {"nickname with an ANSI colour", frame_of(7, text(with("\x1b[31m"))), DecodeError::BadText},
      {"nickname with DEL", frame_of(7, text(with("\x7f"))), DecodeError::BadText},
      {"nickname with C1 NEL (U+0085)", frame_of(7, text(with("\xC2\x85"))), DecodeError::BadText},
      {"nickname with C1 CSI (U+009B)", frame_of(7, text(with("\xC2\x9B"))), DecodeError::BadText},
      {"nickname over 64 bytes in a hello", frame_of(1, cat({{3, 0}, text("v1"), text(std::string(65, 'n'))})),
       DecodeError::BadText},
      {"game version with a newline", frame_of(1, cat({{3, 0}, text("1.0\nx"), text("p")})), DecodeError::BadText},
      {"room name to create with a newline", frame_of(4, cat({text("v\nx"), {8, 1, 1}})), DecodeError::BadText},
      {"room name to join with an escape", frame_of(5, text(with("\x1b"))), DecodeError::BadText},
      {"room name over 32 bytes", frame_of(5, text(std::string(33, 'r'))), DecodeError::Oversized},
      {"property key with a newline", frame_of(8, cat({le32(1), text(with("\n")), le32(5)})), DecodeError::BadText},
      {"property key over 32 bytes", frame_of(8, cat({le32(1), text(std::string(33, 'k')), le32(5)})),
       DecodeError::Oversized},
      {"call name with a newline", frame_of(15, cat({le32(42), text(with("\n")), {0}, le32(0), {0}})),
       DecodeError::BadText},
      {"scene name with a newline", frame_of(18, text(with("\n"))), DecodeError::BadText},
      // The client's decoder holds the relay's frames to the same names.
      {"relayed nickname with a newline", frame_of(74, cat({le32(2), text(with("\n"))})), DecodeError::BadText, true},
      {"joining player's nickname with an escape",
       frame_of(70, cat({le32(3), text(with("\x1b[2J")), {0}})), DecodeError::BadText, true},
      {"joined room's name with a newline",
       frame_of(66, cat({text(with("\n")), le32(1), le32(1), {8, 1, 1}, text(""), {0}})), DecodeError::BadText, true},
      {"relayed property key with DEL", frame_of(73, cat({le32(2), text(with("\x7f")), le32(1)})),
       DecodeError::BadText, true},
      {"kick reason with a newline", frame_of(84, cat({{6}, text(with("\n"))})), DecodeError::BadText, true},
      {"node host with a carriage return", frame_of(86, cat({text(with("\r")), {1, 0}, {0, 0}})), DecodeError::BadText,
       true},
  };
  for (const RejectCase& c : cases) {
    FrameReader frames(c.packet);
    Frame frame;
    DecodeError error = frames.next(frame);
    ToRelayMessage to_relay;
    ToClientMessage to_client;
    if (error == DecodeError::None) error = c.to_client ? decode(frame, to_client) : decode(frame, to_relay);
    EXPECT_EQ(error, c.expected) << c.name << ": got " << decode_error_name(error);
  }
}

TEST(WireCodec, NamesTakeAnyPrintableTextUpToTheirBytes) {
  // The lobby's name field takes 16 characters: 16 of 4 bytes each are the nickname's 64.
  std::string sixteen_emoji;
  for (int i = 0; i < 16; ++i) sixteen_emoji += "\xF0\x9F\x8E\xAE";
  for (const std::string& nick : {sixteen_emoji, std::string("正在生成敌人 ผู้เล่น"), std::string("a b\\c'\"{}"),
                                  std::string("\xC2\xA0nbsp")}) {
    expect_round_trip(ToRelayMessage(SetNickname{nick}));
    expect_round_trip(ToClientMessage(NicknameChanged{1, nick}));
  }
}

TEST(WireCodec, TheEncoderRefusesWhatTheDecoderWouldReject) {
  static const uint8_t big[limits::kStateBytes + 1] = {};
  Instantiate nan_position{sample_spawn()};
  nan_position.spawn.position.x = std::numeric_limits<float>::quiet_NaN();
  RemoteCall many{42, "m", CallTarget::All, 0, std::vector<Value>(17, Value(int32_t(1)))};
  Instantiate empty_template{sample_spawn()};
  empty_template.spawn.template_name.clear();
  Bytes8 out{0xAB};
  EXPECT_FALSE(encode(SetNickname{std::string(65, 'x')}, out));
  EXPECT_FALSE(encode(SetNickname{"\xFF"}, out));
  EXPECT_FALSE(encode(SetNickname{"a\nb"}, out));
  EXPECT_FALSE(encode(Hello{kProtocolVersion, "1.0\x1b", "p"}, out));
  EXPECT_FALSE(encode(JoinRoom{"\xC2\x85"}, out));
  EXPECT_FALSE(encode(SetProperty{1, {"k\x7f", 1}}, out));
  EXPECT_FALSE(encode(NicknameChanged{1, "\t"}, out));
  EXPECT_FALSE(encode(nan_position, out));
  EXPECT_FALSE(encode(many, out));
  EXPECT_FALSE(encode(empty_template, out));
  EXPECT_FALSE(encode(StateUpdate{150, ByteView(big)}, out));
  EXPECT_FALSE(encode(CreateRoom{"", 0, true, true}, out));
  EXPECT_FALSE(encode(Destroy{0}, out));
  // A refused message leaves nothing half-written behind.
  EXPECT_EQ(out, Bytes8{0xAB});
}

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
  const std::vector<ToRelayMessage> to_relay = {inst, Hello{UINT16_MAX, std::string(limits::kVersion, 'v'),
                                                                     std::string(limits::kNickname, 'n')},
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
