// Text at the wire: what a name may hold, and how the relay writes what peers sent into its log, so
// that no nickname, room name or version can forge a log line or drive the terminal that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tests/support/game_calls.h"
#include "relay_core.h"

namespace rf::relay {
namespace {

using namespace rf::room;

TEST(PlainText, NamesAreUtf8WithoutControlCharacters) {
  const struct {
    std::string text;
    bool plain;
  } cases[] = {
      {"", true},
      {"gust123", true},
      {"玩家 ผู้เล่น \xF0\x9F\x8E\xAE", true},
      {"a b'\"\\{}", true},
      {"\xC2\xA0", true},   // U+00A0, the first code point after C1
      {"\xC2\x7E", false},  // broken UTF-8
      {"\xE4\xB8", false},  // cut short
      {"a\nb", false},
      {"a\rb", false},
      {"a\tb", false},
      {std::string("a\0b", 3), false},
      {"\x1b[31m", false},
      {"\x1f", false},
      {"\x7f", false},
      {"\xC2\x80", false},  // U+0080, the first of C1
      {"\xC2\x9F", false},  // U+009F, the last
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_text(c.text), c.plain) << log_safe(c.text);
}

TEST(PlainText, LoggedTextEscapesControlCharactersAndBrokenBytes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"玩家 one", "玩家 one"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {std::string("\0\x7f", 2), "\\x00\\x7f"},
      {"\xC2\x85\xC2\x9B", "\\xc2\\x85\\xc2\\x9b"},
      {"\xFF\xE4\xB8", "\\xff\\xe4\\xb8"},
      {"\\n", "\\\\n"},  // a typed backslash-n stays told apart from a newline
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_safe(c.in), c.out);
    EXPECT_TRUE(is_plain_text(log_safe(c.in))) << c.out;
  }
}

// Keeps the kinds of the frames the core sends.
class KindRecorder final : public RelayOutput {
 public:
  void send(PeerId, ByteView frame, Delivery) override { kinds.push_back(frame[0]); }
  void close(PeerId, DisconnectCause) override {}
  size_t count(MessageKind kind) const { return std::count(kinds.begin(), kinds.end(), uint8_t(kind)); }
  std::vector<uint8_t> kinds;
};

// A relay core whose log goes to a temporary file.
class LoggedCore {
 public:
  LoggedCore() : sink_(std::tmpfile()), log_(sink_, true), core(limits(), test::game_call_table(), out, stats, log_) {}
  ~LoggedCore() { std::fclose(sink_); }

  static RelayLimits limits() {
    RelayLimits l;
    l.random_seed = 1;
    return l;
  }
  std::vector<std::string> lines() {
    std::fflush(sink_);
    std::rewind(sink_);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, sink_)) > 0;) text.append(buffer, n);
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::FILE* sink_;
  RelayLog log_;

 public:
  KindRecorder out;
  RelayStats stats;
  RelayCore core;
};

TEST(RelayLogLines, APeersTextStaysOnTheLineThatLogsIt) {
  LoggedCore relay;
  // A whole forged line after a newline, with terminal escapes that would clear the screen.
  const std::string forged = "\n2027-01-02T13:00:00.000Z relay warn: peer 9 \x1b[2J\x1b[31mforged\r\x1b[0m";
  relay.core.on_connect(1, 1000, "127.0.0.1:5000");
  // Straight to the logic, past the decoder (which refuses such names): the log must hold regardless.
  relay.core.handle(1, Hello{kProtocolVersion, "v" + forged, "n" + forged}, 1000);
  relay.core.handle(1, CreateRoom{"r" + forged, 8, true, true}, 1000);
  relay.core.handle(1, LeaveRoom{}, 1000);
  relay.core.on_disconnect(1);

  const char* const ours[] = {"hello: game version", "created for version", "joined room", "left room", "gone ("};
  size_t carrying = 0;
  for (const std::string& line : relay.lines()) {
    for (unsigned char c : line) EXPECT_FALSE(c < 0x20 || c == 0x7f) << "control byte " << int(c) << " in: " << line;
    EXPECT_NE(line.rfind("2027-01-02T13:00:00.000Z", 0), 0u) << "a forged line: " << line;
    if (line.find("forged") == std::string::npos) continue;
    ++carrying;
    EXPECT_TRUE(std::any_of(std::begin(ours), std::end(ours), [&](const char* o) { return line.find(o) != line.npos; }))
        << "the forged text is not on a line of the relay's own: " << line;
    EXPECT_NE(line.find("\\n2027-01-02T13:00:00.000Z relay warn: peer 9 \\x1b[2J\\x1b[31mforged\\r\\x1b[0m"),
              line.npos)
        << line;
  }
  EXPECT_EQ(carrying, std::size(ours)) << "one line for each event that names the text";
}

TEST(RelayLogLines, AHelloWhoseNameHoldsAControlCharacterIsDroppedAsMalformed) {
  LoggedCore relay;
  relay.core.on_connect(1, 1000, "127.0.0.1:5000");
  // Hello: protocol, game version "v1", nickname "a\nb" (the encoder would refuse to write it).
  const std::vector<uint8_t> bad = {uint8_t(MessageKind::Hello), 9, 0, kProtocolVersion, 0, 2, 'v', '1', 3, 'a', '\n',
                                    'b'};
  relay.core.on_packet(1, bad, 1000);
  EXPECT_EQ(relay.stats.dropped_malformed.get(), 1u);
  EXPECT_EQ(relay.out.count(MessageKind::Welcome), 0u);
  // The connection still waits for a good hello, as after any other malformed frame.
  std::vector<uint8_t> good;
  ASSERT_TRUE(encode(Hello{kProtocolVersion, "v1", "a b"}, good));
  relay.core.on_packet(1, good, 1001);
  EXPECT_EQ(relay.out.count(MessageKind::Welcome), 1u);
  const std::vector<std::string> lines = relay.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("bad packet (bad text)") != l.npos;
  }));
}

}  // namespace
}  // namespace rf::relay
