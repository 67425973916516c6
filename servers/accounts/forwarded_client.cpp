#include "forwarded_client.h"

#include <cctype>

namespace rf::accounts {
namespace {

namespace ip = boost::asio::ip;
using Hops = std::vector<std::optional<ip::address>>;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// "192.0.2.1", "192.0.2.1:80", "2001:db8::1", "[2001:db8::1]", "[2001:db8::1]:443".
std::optional<ip::address> node_address(std::string_view node) {
  node = trim(node);
  if (!node.empty() && node.front() == '[') {
    const size_t close = node.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view rest = node.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    const std::optional<ip::address> a = parse_ip(node.substr(1, close - 1));
    return a && a->is_v6() ? a : std::nullopt;
  }
  if (const auto colon = node.find(':'); colon != std::string_view::npos && node.find(':', colon + 1) == node.npos) {
    const std::optional<ip::address> a = parse_ip(node.substr(0, colon));  // IPv4 with a port
    return a && a->is_v4() ? a : std::nullopt;
  }
  return parse_ip(node);
}

// Splits on `sep` outside double quotes (a quoted-string may hold commas and semicolons).
std::vector<std::string_view> split_unquoted(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (quoted && s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      quoted = !quoted;
    } else if (s[i] == sep && !quoted) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(s.substr(start));
  return out;
}

std::string unquoted(std::string_view v) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
  std::string out;
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    if (v[i] == '\\' && i + 2 < v.size()) ++i;
    out += v[i];
  }
  return out;
}

// The `for=` of one Forwarded element ("for=192.0.2.60;proto=https;by=203.0.113.43").
std::optional<ip::address> element_for(std::string_view element) {
  for (const std::string_view pair : split_unquoted(element, ';')) {
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos || !iequals(trim(pair.substr(0, eq)), "for")) continue;
    return node_address(unquoted(trim(pair.substr(eq + 1))));
  }
  return std::nullopt;
}

// Right to left past the trusted hops; past a hop that names nobody nothing can be known, so the
// trusted hop before it stands; if every hop is trusted, the leftmost.
ip::address walk(const ip::address& peer, const Hops& hops, const TrustedProxies& trusted) {
  ip::address found = peer;
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    if (!*it) return found;
    found = **it;
    if (!trusted.contains(found)) return found;
  }
  return found;
}

}  // namespace

Hops x_forwarded_for_hops(std::string_view value) {
  Hops out;
  for (const std::string_view hop : split_unquoted(value, ','))
    if (!trim(hop).empty()) out.push_back(node_address(hop));
  return out;
}

Hops forwarded_hops(std::string_view value) {
  Hops out;
  for (const std::string_view element : split_unquoted(value, ','))
    if (!trim(element).empty()) out.push_back(element_for(element));
  return out;
}

std::string client_address(const ip::address& peer, const ForwardingHeaders& headers, const TrustedProxies& trusted) {
  if (!trusted.contains(peer)) return canonical_ip(peer);
  const std::optional<ip::address> by_xff =
      headers.x_forwarded_for ? std::optional(walk(peer, x_forwarded_for_hops(*headers.x_forwarded_for), trusted))
                              : std::nullopt;
  const std::optional<ip::address> by_forwarded =
      headers.forwarded ? std::optional(walk(peer, forwarded_hops(*headers.forwarded), trusted)) : std::nullopt;
  if (by_xff && by_forwarded && canonical_ip(*by_xff) != canonical_ip(*by_forwarded)) return canonical_ip(peer);
  if (by_xff) return canonical_ip(*by_xff);
  if (by_forwarded) return canonical_ip(*by_forwarded);
  return canonical_ip(peer);
}

}  // namespace rf::accounts
