#include "call_table_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "wire_messages.h"

namespace rf::room {
namespace {

using nlohmann::json;

constexpr std::string_view kSenderNames[] = {"any_member", "view_owner", "master"};
constexpr std::string_view kCallKeys[] = {"method", "sender", "args", "per_second", "burst", "note"};

// Method names travel on the wire and appear in the relay's log: printable ASCII only, no spaces.
bool plain_name(const std::string& s) {
  if (s.empty() || s.size() > limits::kMethod) return false;
  for (char c : s)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

std::optional<CallSender> sender_of(const json& v) {
  if (!v.is_string()) return std::nullopt;
  for (size_t i = 0; i < std::size(kSenderNames); ++i)
    if (v.get<std::string>() == kSenderNames[i]) return static_cast<CallSender>(i);
  return std::nullopt;
}

bool arg_letters(const json& v) {
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  return s.size() <= limits::kValues && s.find_first_not_of(kCallArgLetters) == std::string::npos;
}

// A whole number 1..65535; 40.0, "40" and true are refused, so a typed rate is never guessed.
std::optional<uint16_t> rate_of(const json& v) {
  if (!v.is_number_integer()) return std::nullopt;
  if (v.is_number_unsigned()) {
    const auto n = v.get<uint64_t>();
    if (n >= 1 && n <= UINT16_MAX) return static_cast<uint16_t>(n);
    return std::nullopt;
  }
  const auto n = v.get<int64_t>();
  if (n >= 1 && n <= UINT16_MAX) return static_cast<uint16_t>(n);
  return std::nullopt;
}

// One entry of "calls"; false with `error` naming the field.
bool read_rule(const json& e, CallRule& rule, std::string& error) {
  if (!e.is_object()) {
    error = "is not an object";
    return false;
  }
  for (const auto& [key, value] : e.items())
    if (std::find(std::begin(kCallKeys), std::end(kCallKeys), key) == std::end(kCallKeys)) {
      error = "unknown key \"" + key + "\"";
      return false;
    }
  for (std::string_view key : {"method", "sender", "args", "per_second", "burst"})
    if (!e.contains(key)) {
      error = "missing \"" + std::string(key) + "\"";
      return false;
    }
  if (!e["method"].is_string() || !plain_name(e["method"].get<std::string>())) {
    error = "\"method\" must be 1 to " + std::to_string(limits::kMethod) + " printable ASCII characters, no spaces";
    return false;
  }
  rule.method = e["method"].get<std::string>();
  const std::optional<CallSender> sender = sender_of(e["sender"]);
  if (!sender) {
    error = "\"sender\" must be \"any_member\", \"view_owner\" or \"master\"";
    return false;
  }
  rule.sender = *sender;
  if (!arg_letters(e["args"])) {
    error = "\"args\" must be up to " + std::to_string(limits::kValues) + " of the letters " +
            std::string(kCallArgLetters);
    return false;
  }
  rule.args = e["args"].get<std::string>();
  const std::optional<uint16_t> per_second = rate_of(e["per_second"]), burst = rate_of(e["burst"]);
  if (!per_second || !burst) {
    error = std::string("\"") + (per_second ? "burst" : "per_second") + "\" must be a whole number from 1 to 65535";
    return false;
  }
  rule.per_second = *per_second;
  rule.burst = *burst;
  if (e.contains("note") && !e["note"].is_string()) {
    error = "\"note\" must be text";
    return false;
  }
  return true;
}

std::optional<json> parse_json(std::string_view text, std::string& error) {
  // A table is shallow; a depth limit keeps a damaged file from exhausting the stack.
  bool too_deep = false;
  auto guard = [&](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) && depth > 8)
      too_deep = true;
    return !too_deep;
  };
  try {
    json j = json::parse(text, guard, true, false);
    if (too_deep) {
      error = "nested too deeply";
      return std::nullopt;
    }
    return j;
  } catch (const json::exception& e) {
    error = too_deep ? "nested too deeply" : "not JSON: " + std::string(e.what());
    return std::nullopt;
  }
}

}  // namespace

std::optional<CallTable> parse_call_table(std::string_view text, std::string& error) {
  if (text.size() > kMaxCallTableBytes) {
    error = "larger than " + std::to_string(kMaxCallTableBytes) + " bytes";
    return std::nullopt;
  }
  std::optional<json> j = parse_json(text, error);
  if (!j) return std::nullopt;
  if (!j->is_object()) {
    error = "expected an object with \"calls\"";
    return std::nullopt;
  }
  for (const auto& [key, value] : j->items())
    if (key != "calls" && key != "note") {
      error = "unknown key \"" + key + "\"";
      return std::nullopt;
    }
  const auto calls = j->find("calls");
  if (calls == j->end() || !calls->is_array() || calls->empty()) {
    error = "\"calls\" must be a list of at least one call";
    return std::nullopt;
  }
  if (calls->size() > kMaxDeclaredCalls) {
    error = "more than " + std::to_string(kMaxDeclaredCalls) + " calls";
    return std::nullopt;
  }
  std::vector<CallRule> rules;
  std::set<std::string> seen;
  for (size_t i = 0; i < calls->size(); ++i) {
    CallRule rule;
    std::string why;
    const std::string where = "calls[" + std::to_string(i) + "]";
    if (!read_rule((*calls)[i], rule, why)) {
      const json& e = (*calls)[i];
      const bool named = e.is_object() && e.contains("method") && e["method"].is_string() &&
                         plain_name(e["method"].get<std::string>());
      error = where + (named ? " (\"" + e["method"].get<std::string>() + "\")" : "") + ": " + why;
      return std::nullopt;
    }
    if (!seen.insert(rule.method).second) {
      error = where + ": \"" + rule.method + "\" is declared twice";
      return std::nullopt;
    }
    rules.push_back(std::move(rule));
  }
  return CallTable(std::move(rules));
}

SharedCallTable load_call_table(const std::string& path, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    error = path + ": no such file";
    return nullptr;
  }
  // A FIFO or a device would block or never end: only a regular file is read.
  if (!std::filesystem::is_regular_file(status)) {
    error = path + ": not a regular file";
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open";
    return nullptr;
  }
  std::string text(kMaxCallTableBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  std::optional<CallTable> table = parse_call_table(text, error);
  if (!table) {
    error = path + ": " + error;
    return nullptr;
  }
  return std::make_shared<const CallTable>(std::move(*table));
}

}  // namespace rf::room
