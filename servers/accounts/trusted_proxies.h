#pragma once
// The networks whose forwarding headers the service believes (`--trusted-proxy CIDR`): a reverse
// proxy in front of it says who its client is, nobody else may. Addresses are compared as bytes;
// an IPv4 address mapped into IPv6 (::ffff:a.b.c.d, as a dual-stack socket shows it) is that IPv4
// address, so one rule covers both spellings.
#include <boost/asio/ip/address.hpp>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rf::accounts {

// An address as text ("192.0.2.7", "2001:db8::1"), v4-mapped IPv6 read as IPv4; none when it is not one.
std::optional<boost::asio::ip::address> parse_ip(std::string_view text);
// The one spelling of an address, so that the limits never see one client under two keys.
std::string canonical_ip(const boost::asio::ip::address& address);

class TrustedProxies {
 public:
  // "10.0.0.0/8", "2001:db8::/32" or a bare address (one host); false with `error` set when it is
  // not one, or when bits past the prefix are set (a mistyped host is refused, not widened).
  bool add(std::string_view cidr, std::string& error);
  bool contains(const boost::asio::ip::address& address) const;
  bool empty() const { return networks_.empty(); }

 private:
  struct Network {
    bool v4 = true;
    std::array<uint8_t, 16> bytes{};
    unsigned prefix = 0;
  };
  std::vector<Network> networks_;
};

}  // namespace rf::accounts
