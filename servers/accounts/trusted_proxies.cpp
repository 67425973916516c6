#include "trusted_proxies.h"

#include <charconv>

namespace rf::accounts {
namespace {

namespace ip = boost::asio::ip;

ip::address unmapped(const ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, a.to_v6());
  return a;
}

std::array<uint8_t, 16> bytes_of(const ip::address& a) {
  std::array<uint8_t, 16> out{};
  if (a.is_v4()) {
    const auto b = a.to_v4().to_bytes();
    std::copy(b.begin(), b.end(), out.begin());
  } else {
    out = a.to_v6().to_bytes();
  }
  return out;
}

bool prefix_matches(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, unsigned prefix) {
  for (unsigned i = 0; i < prefix / 8; ++i)
    if (a[i] != b[i]) return false;
  if (prefix % 8 == 0) return true;
  const uint8_t mask = uint8_t(0xFF << (8 - prefix % 8));
  return (a[prefix / 8] & mask) == (b[prefix / 8] & mask);
}

}  // namespace

std::optional<ip::address> parse_ip(std::string_view text) {
  boost::system::error_code ec;
  const ip::address a = ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  // A zone ("fe80::1%eth0") names an interface of this host, never a client's address.
  if (a.is_v6() && a.to_v6().scope_id() != 0) return std::nullopt;
  return unmapped(a);
}

std::string canonical_ip(const ip::address& address) { return unmapped(address).to_string(); }

bool TrustedProxies::add(std::string_view cidr, std::string& error) {
  const size_t slash = cidr.find('/');
  const std::optional<ip::address> a = parse_ip(cidr.substr(0, slash));
  if (!a) {
    error = "not an IP address or network: " + std::string(cidr);
    return false;
  }
  Network n;
  n.v4 = a->is_v4();
  n.bytes = bytes_of(*a);
  const unsigned width = n.v4 ? 32 : 128;
  n.prefix = width;
  if (slash != std::string_view::npos) {
    const std::string_view digits = cidr.substr(slash + 1);
    unsigned p = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), p);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || p > width) {
      error = "not a prefix length from 0 to " + std::to_string(width) + ": " + std::string(cidr);
      return false;
    }
    n.prefix = p;
  }
  std::array<uint8_t, 16> host = n.bytes;
  for (unsigned bit = n.prefix; bit < width; ++bit) host[bit / 8] &= uint8_t(~(0x80 >> (bit % 8)));
  if (host != n.bytes) {
    error = "bits set past the prefix (did you mean a network address?): " + std::string(cidr);
    return false;
  }
  networks_.push_back(n);
  return true;
}

bool TrustedProxies::contains(const ip::address& address) const {
  const ip::address a = unmapped(address);
  const auto bytes = bytes_of(a);
  for (const Network& n : networks_)
    if (n.v4 == a.is_v4() && prefix_matches(bytes, n.bytes, n.prefix)) return true;
  return false;
}

}  // namespace rf::accounts
