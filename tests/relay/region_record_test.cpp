// The region directory's records: what a node writes reads back as the same room or node, texts with
// the separators of any older format included, and anything else (cut short, wrong lengths, garbage,
// an older node's tab- and newline-separated records) is refused whole, never misread.
#include <gtest/gtest.h>

#include <climits>

#include "region_record.h"

namespace rf::relay {
namespace {

bool same_room(const RoomRecord& a, const RoomRecord& b) {
  return a.game_version == b.game_version && a.name == b.name && a.players == b.players &&
         a.max_players == b.max_players && a.open == b.open && a.visible == b.visible;
}

TEST(RegionRecord, RoomsReadBackAsWritten) {
  const RoomRecord rooms[] = {
      {"v1", "arena", 3, 8, true, true},
      {"1.0.3", "room-3fa2c1-7", 0, 0, false, false},  // nobody in it yet
      {"正在生成\xF0\x9F\x8E\xAE", "敌人 ผู้เล่น", UINT32_MAX, UINT32_MAX, true, false},
      {"5:node1,", "1:x,2:yz,", 1, 16, false, true},  // looks like the format itself
      {"a:b,c", "\\ \"'|%;=", 7, 8, true, true},
      {std::string(32, 'v'), std::string(32, 'n'), 1, 2, true, true},  // the wire's longest names
  };
  for (const RoomRecord& room : rooms) {
    const auto read = parse_room(room_key(room.game_version, room.name), room_state(room));
    ASSERT_TRUE(read) << room.game_version << " / " << room.name;
    EXPECT_TRUE(same_room(*read, room)) << room.game_version << " / " << room.name;
  }
}

TEST(RegionRecord, TwoRoomsNeverShareAKey) {
  // Every pair here would have met in a key made by joining version and name with any one separator.
  const std::pair<std::string, std::string> pairs[][2] = {
      {{"ab", "c"}, {"a", "bc"}},
      {{"v1", "x,1:y"}, {"v1,1:x", "y"}},
      {{"v1", "2:ab,"}, {"v1,2:ab", ""}},
  };
  for (const auto& [one, other] : pairs)
    EXPECT_NE(room_key(one.first, one.second), room_key(other.first, other.second)) << one.first << " / " << one.second;
}

TEST(RegionRecord, NodesReadBackAsWritten) {
  const NodeInfo nodes[] = {
      {"relay-eu-2.example.net:7771", "relay-eu-2.example.net", 7771, 0, 0, 0},
      {"10.0.0.1:65535", "10.0.0.1", 65535, UINT32_MAX, UINT32_MAX, UINT32_MAX},
      {"x:1", "x", 1, 12, 340, 57},
      // With a WebSocket listener: a host of its own (a TLS proxy's) or the node's.
      {"10.0.0.2:7770", "10.0.0.2", 7770, 3, 40, 12, "play.example.net", 443},
      {"x:1", "x", 1, 0, 0, 0, "x", 65535},
  };
  for (const NodeInfo& node : nodes) {
    const auto read = parse_node_record(node.id, node_record(node));
    ASSERT_TRUE(read) << node.host;
    EXPECT_EQ(*read, node);
  }
  // A node without a listener writes the first format exactly as before, so older nodes read it.
  EXPECT_EQ(node_record({"x:1", "x", 1, 12, 340, 57}), "5:node1,1:x,1:1,2:12,3:340,2:57,");
  EXPECT_EQ(parse_node_record("x:1", "5:node1,1:x,1:1,2:12,3:340,2:57,")->ws_port, 0);
}

TEST(RegionRecord, MalformedRoomsAreRefused) {
  const std::string key = room_key("v1", "arena");
  const std::string state = room_state({"v1", "arena", 2, 8, true, true});
  const struct {
    const char* what;
    std::string key, state;
  } cases[] = {
      {"an older node's room (newline-joined key, tabbed state)", "v1\narena", "2\t8\t1\t1"},
      {"an older key with a good state", "v1\narena", state},
      {"a good key with an older state", key, "2\t8\t1\t1"},
      {"a key cut short", key.substr(0, key.size() - 1), state},
      {"a state cut short", key, state.substr(0, state.size() - 3)},
      {"a length past the end", "5:room1,2:v1,99:arena,", state},
      {"a length short of its comma", "5:room1,2:v1,4:arena,", state},
      {"a huge length", "5:room1,2:v1,99999999999999999999:arena,", state},
      {"a length of six digits past the end", "5:room1,2:v1,999999:arena,", state},
      {"a leading zero", "5:room1,02:v1,5:arena,", state},
      {"a signed length", "5:room1,+2:v1,5:arena,", state},
      {"no colon", "5:room1,2v1,5:arena,", state},
      {"bytes after the last field", key + "x", state},
      {"a field too many", key + "1:x,", state},
      {"a field too few", "5:room1,2:v1,", state},
      {"the state's tag on the key", "6:state1,2:v1,5:arena,", state},
      {"another format's tag", "5:room2,2:v1,5:arena,", state},
      {"an empty name", room_key("v1", ""), state},
      {"an empty version", room_key("", "arena"), state},
      {"a name over 32 bytes", room_key("v1", std::string(33, 'n')), state},
      {"a version over 32 bytes", room_key(std::string(33, 'v'), "arena"), state},
      {"a crafted version with a newline", room_key("v1\nx", "arena"), state},
      {"a name with an escape", room_key("v1", "a\x1b[2J"), state},
      {"a name that is not UTF-8", room_key("v1", "\xC3\x28"), state},
      {"players not a number", key, "6:state1,1:x,1:8,1:1,1:1,"},
      {"players negative", key, "6:state1,2:-1,1:8,1:1,1:1,"},
      {"players with a leading zero", key, "6:state1,2:02,1:8,1:1,1:1,"},
      {"players past 32 bits", key, "6:state1,10:4294967296,1:8,1:1,1:1,"},
      {"players empty", key, "6:state1,0:,1:8,1:1,1:1,"},
      {"a flag of 2", key, "6:state1,1:2,1:8,1:2,1:1,"},
      {"a flag spelt out", key, "6:state1,1:2,1:8,4:true,1:1,"},
      {"empty", "", ""},
      {"garbage", "\xFF\xFE\x00garbage", "\x01\x02"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_room(c.key, c.state)) << c.what;
}

TEST(RegionRecord, MalformedNodesAreRefused) {
  const std::string good = node_record({"h:7", "h", 7, 1, 2, 3});
  const struct {
    const char* what;
    std::string record;
  } cases[] = {
      {"an older node's record", "10.0.0.1\t7702\t1\t0\t0"},
      {"cut short", good.substr(0, good.size() - 1)},
      {"port 0", "5:node1,1:h,1:0,1:1,1:2,1:3,"},
      {"port past 65535", "5:node1,1:h,5:65536,1:1,1:2,1:3,"},
      {"an empty host", "5:node1,0:,1:7,1:1,1:2,1:3,"},
      {"a host with a newline", "5:node1,3:h\nx,1:7,1:1,1:2,1:3,"},
      {"a host over 253 bytes", node_record({"x", std::string(254, 'h'), 7, 0, 0, 0})},
      {"load not a number", "5:node1,1:h,1:7,1:1,1:2,2:3%,"},
      {"a room key instead", room_key("v1", "arena")},
      {"a field too many", good + "1:0,"},
      {"a huge length", "5:node1,1000000:h,1:7,1:1,1:2,1:3,"},
      {"a WebSocket port of 0", "5:node2,1:h,1:7,1:1,1:2,1:3,1:h,1:0,"},
      {"a WebSocket port past 65535", "5:node2,1:h,1:7,1:1,1:2,1:3,1:h,5:65536,"},
      {"an empty WebSocket host", "5:node2,1:h,1:7,1:1,1:2,1:3,0:,3:443,"},
      {"a WebSocket host with a newline", "5:node2,1:h,1:7,1:1,1:2,1:3,3:h\nx,3:443,"},
      {"the second format without its WebSocket fields", "5:node2,1:h,1:7,1:1,1:2,1:3,"},
      {"the first format with WebSocket fields", "5:node1,1:h,1:7,1:1,1:2,1:3,1:h,3:443,"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_node_record("h:7", c.record)) << c.what;
}

TEST(RegionRecord, EveryCutIsRefusedAndAChangedByteReadsOnlyAsWhatItSays) {
  const std::string key = room_key("v1", "arena-7");
  const std::string state = room_state({"v1", "arena-7", 12, 16, true, false});
  const std::string node = node_record({"h:7", "relay-1", 7702, 3, 40, 12});
  const std::string ws_node = node_record({"h:7", "relay-1", 7702, 3, 40, 12, "wss-1", 443});
  for (size_t n = 0; n < key.size(); ++n) EXPECT_FALSE(parse_room(key.substr(0, n), state)) << n;
  for (size_t n = 0; n < state.size(); ++n) EXPECT_FALSE(parse_room(key, state.substr(0, n))) << n;
  for (size_t n = 0; n < node.size(); ++n) EXPECT_FALSE(parse_node_record("h:7", node.substr(0, n))) << n;
  for (size_t n = 0; n < ws_node.size(); ++n) EXPECT_FALSE(parse_node_record("h:7", ws_node.substr(0, n))) << n;
  // A changed byte may still read as a record (another digit in a count), but only as the one record
  // that is written exactly so: no two texts read as the same room or node.
  for (size_t at = 0; at < key.size() + state.size(); ++at) {
    for (const char b : {'\0', '\n', '0', '9', ':', ',', 'x', '\xFF'}) {
      std::string k = key, s = state;
      (at < key.size() ? k[at] : s[at - key.size()]) = b;
      const auto room = parse_room(k, s);
      if (!room) continue;
      EXPECT_EQ(room_key(room->game_version, room->name), k);
      EXPECT_EQ(room_state(*room), s);
    }
  }
  for (const std::string& written : {node, ws_node}) {
    for (size_t at = 0; at < written.size(); ++at) {
      for (const char b : {'\0', '\n', '0', '1', '2', '9', ':', ',', 'x', '\xFF'}) {
        std::string changed = written;
        changed[at] = b;
        const auto read = parse_node_record("h:7", changed);
        if (read) {
          EXPECT_EQ(node_record(*read), changed);
        }
      }
    }
  }
}

}  // namespace
}  // namespace rf::relay
