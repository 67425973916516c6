#include "region_config.h"

#include <charconv>
#include <filesystem>
#include <sstream>

#include "platform/engine/bounded_file.h"
#include "wire_types.h"

namespace rf::room {
namespace {

// Used by defaults() alone: a file may name other codes that valid_code accepts.
constexpr const char* kKnownRegions[] = {"asia", "au", "eu", "in", "jp", "kr", "sa", "us"};
constexpr size_t kMaxCodeLength = 16;
constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxEntryNodes = 16;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool valid_code(std::string_view code) {
  if (code == "*") return true;
  if (code.empty() || code.size() > kMaxCodeLength) return false;
  for (char c : code)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  return true;
}

// A colon is not in the set, so IPv6 needs brackets: "::1:7770" splits into host "::1", which is
// refused here.
bool valid_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return true;
}

// The inside of "[...]": an IPv6 address such as ::1 or fe80::1.
bool valid_ipv6(std::string_view host) {
  if (host.size() < 2 || host.size() > 45 || host.find(':') == std::string_view::npos) return false;
  for (char c : host)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'))
      return false;
  return true;
}

}  // namespace

RegionConfig RegionConfig::defaults() {
  RegionConfig config;
  for (const char* code : kKnownRegions) config.regions_[code] = Endpoint{"127.0.0.1", kDefaultRelayPort};
  return config;
}

bool RegionConfig::parse_endpoint(std::string_view text, Endpoint& out, std::string& error) {
  text = trim(text);
  EndpointScheme scheme = EndpointScheme::Enet;
  if (const auto sep = text.find("://"); sep != std::string_view::npos) {
    const std::string_view name = text.substr(0, sep);
    if (name == "ws") scheme = EndpointScheme::WebSocket;
    else if (name != "enet") {
      error = "unknown transport '" + std::string(name) + "://' (enet:// or ws://; TLS belongs to a reverse proxy)";
      return false;
    }
    text = text.substr(sep + 3);
    // ws://host:port/ names the same relay: the relay serves one path.
    if (scheme == EndpointScheme::WebSocket && !text.empty() && text.back() == '/') text.remove_suffix(1);
  }
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    error = "expected HOST:PORT, got '" + std::string(text) + "'";
    return false;
  }
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) host = host.substr(1, host.size() - 2);
  if (bracketed ? !valid_ipv6(host) : !valid_host(host)) {
    error = "bad host '" + std::string(host) + "'";
    return false;
  }
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
    error = "bad port '" + std::string(port_text) + "' (1..65535)";
    return false;
  }
  out = Endpoint{std::string(host), static_cast<uint16_t>(port), scheme};
  return true;
}

bool RegionConfig::parse(std::string_view text, RegionConfig& out, std::string& error, std::string_view source) {
  RegionConfig config;
  size_t line_number = 0;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // The last line needs no newline: substr with npos took all that was left, and an empty text
    // ends the loop.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++line_number;
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    const std::string where = std::string(source) + ":" + std::to_string(line_number) + ": ";
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      error = where + "expected 'region = host:port'";
      return false;
    }
    const std::string code(trim(line.substr(0, eq)));
    if (!valid_code(code)) {
      error = where + "bad region code '" + code + "' (lower-case letters, digits, '-', '_', or '*')";
      return false;
    }
    std::vector<Endpoint> nodes;
    std::string_view list = line.substr(eq + 1);
    for (;;) {
      const auto comma = list.find(',');
      Endpoint node;
      std::string why;
      if (!parse_endpoint(list.substr(0, comma), node, why)) {
        error = where + why;
        return false;
      }
      nodes.push_back(node);
      // Tested after the node is parsed, so a trailing comma leaves an empty element, which
      // parse_endpoint refuses.
      if (comma == std::string_view::npos) break;
      list = list.substr(comma + 1);
    }
    if (nodes.size() > kMaxEntryNodes) {
      error = where + "more than " + std::to_string(kMaxEntryNodes) + " entry nodes";
      return false;
    }
    const Endpoint endpoint = nodes.front();
    if (code == "*") {
      if (config.fallback_) {
        error = where + "'*' given twice";
        return false;
      }
      config.fallback_ = endpoint;
    } else if (!config.regions_.emplace(code, endpoint).second) {
      error = where + "region '" + code + "' given twice";
      return false;
    }
    // Reached only for a code not seen before in this text, so no earlier list is overwritten.
    config.entries_[code] = std::move(nodes);
  }
  out = std::move(config);
  return true;
}

bool RegionConfig::load(const std::string& path, RegionConfig& out, std::string& error) {
  // A directory opens and reads as empty, which would pass for a file without entries; a FIFO
  // would hold the start-up until somebody writes to it. Only a regular file is read.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a directory, not a region file";
    return false;
  }
  std::string text;
  if (!read_bounded_file(path, kMaxFileBytes, text, error)) {
    const std::string prefix = path + ": ";
    if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
    error = path + ": cannot be read: " + error;
    return false;
  }
  return parse(text, out, error, path);
}

std::vector<Endpoint> RegionConfig::entry_nodes(std::string_view region) const {
  if (override_) return {*override_};
  if (const auto it = entries_.find(std::string(region)); it != entries_.end()) return it->second;
  // Codes from defaults() have no list in entries_, only their endpoint here, so they give a list
  // of one.
  if (const auto it = regions_.find(std::string(region)); it != regions_.end()) return {it->second};
  if (const auto it = entries_.find("*"); it != entries_.end()) return it->second;
  return {};
}

std::optional<Endpoint> RegionConfig::resolve(std::string_view region) const {
  if (override_) return override_;
  if (const auto it = regions_.find(std::string(region)); it != regions_.end()) return it->second;
  return fallback_;
}

}  // namespace rf::room
