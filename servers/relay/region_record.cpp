#include "region_record.h"

#include <charconv>
#include <initializer_list>
#include <vector>

#include "wire.h"

namespace rf::relay {
namespace {

constexpr std::string_view kNodeTag = "node1";
constexpr std::string_view kWsNodeTag = "node2";
constexpr std::string_view kRoomTag = "room1";
constexpr std::string_view kStateTag = "state1";
// No field of these records comes near it; a longer length is refused before it is compared with
// what is left of the record.
constexpr size_t kMaxLengthDigits = 6;

void put(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += ',';
}

std::string record_of(std::initializer_list<std::string_view> fields) {
  std::string out;
  for (std::string_view f : fields) put(out, f);
  return out;
}

// Splits a whole record into exactly `count` fields; nothing else may follow.
bool split(std::string_view record, size_t count, std::vector<std::string_view>& fields) {
  fields.clear();
  while (!record.empty()) {
    size_t digits = 0;
    while (digits < record.size() && record[digits] >= '0' && record[digits] <= '9') ++digits;
    if (digits == 0 || digits > kMaxLengthDigits || (digits > 1 && record[0] == '0')) return false;
    if (digits == record.size() || record[digits] != ':') return false;
    size_t length = 0;
    std::from_chars(record.data(), record.data() + digits, length);
    record.remove_prefix(digits + 1);
    if (length >= record.size() || record[length] != ',') return false;
    if (fields.size() == count) return false;
    fields.push_back(record.substr(0, length));
    record.remove_prefix(length + 1);
  }
  return fields.size() == count;
}

template <class T>
bool number(std::string_view text, T& out, T min = 0) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out >= min;
}

bool flag(std::string_view text, bool& out) {
  if (text != "0" && text != "1") return false;
  out = text == "1";
  return true;
}

bool name(std::string_view text, size_t min, size_t max) {
  return text.size() >= min && text.size() <= max && room::is_plain_text(text);
}

}  // namespace

std::string node_record(const NodeInfo& node) {
  if (node.ws_port == 0)
    return record_of({kNodeTag, node.host, std::to_string(node.port), std::to_string(node.rooms),
                      std::to_string(node.peers), std::to_string(node.load_pct)});
  return record_of({kWsNodeTag, node.host, std::to_string(node.port), std::to_string(node.rooms),
                    std::to_string(node.peers), std::to_string(node.load_pct), node.ws_host,
                    std::to_string(node.ws_port)});
}

std::optional<NodeInfo> parse_node_record(std::string_view id, std::string_view record) {
  std::vector<std::string_view> f;
  NodeInfo node;
  node.id = std::string(id);
  const bool ws = split(record, 8, f) && f[0] == kWsNodeTag;
  if (!ws && !(split(record, 6, f) && f[0] == kNodeTag)) return std::nullopt;
  if (!name(f[1], 1, room::limits::kHost) || !number<uint16_t>(f[2], node.port, 1) || !number(f[3], node.rooms) ||
      !number(f[4], node.peers) || !number(f[5], node.load_pct))
    return std::nullopt;
  if (ws && (!name(f[6], 1, room::limits::kHost) || !number<uint16_t>(f[7], node.ws_port, 1))) return std::nullopt;
  node.host = std::string(f[1]);
  if (ws) node.ws_host = std::string(f[6]);
  return node;
}

std::string room_key(std::string_view game_version, std::string_view name) {
  return record_of({kRoomTag, game_version, name});
}

std::string room_state(const RoomRecord& room) {
  return record_of({kStateTag, std::to_string(room.players), std::to_string(room.max_players), room.open ? "1" : "0",
                    room.visible ? "1" : "0"});
}

std::optional<RoomRecord> parse_room(std::string_view key, std::string_view state) {
  std::vector<std::string_view> k, s;
  RoomRecord room;
  // A listed room always has a name: the relay names every room it makes.
  if (!split(key, 3, k) || k[0] != kRoomTag || !name(k[1], 1, room::limits::kVersion) ||
      !name(k[2], 1, room::limits::kRoomName))
    return std::nullopt;
  if (!split(state, 5, s) || s[0] != kStateTag || !number(s[1], room.players) || !number(s[2], room.max_players) ||
      !flag(s[3], room.open) || !flag(s[4], room.visible))
    return std::nullopt;
  room.game_version = std::string(k[1]);
  room.name = std::string(k[2]);
  return room;
}

}  // namespace rf::relay
