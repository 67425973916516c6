#pragma once
// Who a request is from when it came through reverse proxies. Only a peer in the trusted list is
// believed; then the forwarding chain is read from the right, skipping trusted proxies, and the
// first hop that is not one is the client (what a client wrote itself stands further left and is
// never reached). Read from `X-Forwarded-For` ("a, b, c") or `Forwarded` (for=...), each header's
// lines joined in order. When a request has both and they name different clients, one of them was
// written by the client (a proxy adds only its own and passes the other on): neither is believed
// and the request is the proxy's own, so nobody can be counted under another client's address.
#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trusted_proxies.h"

namespace rf::accounts {

struct ForwardingHeaders {
  std::optional<std::string> x_forwarded_for;  // absent: the request has no such line
  std::optional<std::string> forwarded;
};

// The hops a header names, left to right; a hop that is no address ("unknown", an obfuscated
// name, garbage) is none. Ports and brackets are dropped ("[2001:db8::1]:443", "192.0.2.1:80").
std::vector<std::optional<boost::asio::ip::address>> x_forwarded_for_hops(std::string_view value);
std::vector<std::optional<boost::asio::ip::address>> forwarded_hops(std::string_view value);

// The client's address in canonical form (trusted_proxies.h).
std::string client_address(const boost::asio::ip::address& peer, const ForwardingHeaders& headers,
                           const TrustedProxies& trusted);

}  // namespace rf::accounts
