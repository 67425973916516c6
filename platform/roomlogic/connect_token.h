#pragma once
// The datagrams of the relay's connect-token exchange, sent before a transport connect. A client asks
// with a token request; the relay answers with a token bound to the client's address and port and to
// the current time window; the transport connect then carries the token, and only a connect with a
// valid token gets a connection slot. The relay keeps no state for a request, so a flood of spoofed
// connects costs it a hash per datagram and nothing else.
//
// Both datagrams start with 0xFF 0xFF: read as a transport header that is a compressed datagram to
// peer 0xFFF, which neither side's transport accepts, so the two can never be mistaken for traffic.
// The reply is exactly as long as the request: the relay must never amplify a spoofed request.
#include <array>
#include <cstdint>

#include "wire_types.h"

namespace rf::room::connect_token {

constexpr size_t kDatagramBytes = 16;
using Datagram = std::array<uint8_t, kDatagramBytes>;

// True when the datagram carries the exchange's magic prefix (request, reply or something broken).
bool has_magic(ByteView datagram);

// The client's request; `nonce` comes back in the reply, so that a stray reply is recognised.
Datagram make_request(uint32_t nonce);
// True, with the nonce, for a well-formed request.
[[nodiscard]] bool parse_request(ByteView datagram, uint32_t& nonce);

Datagram make_reply(uint32_t nonce, uint32_t token);
// True, with the token, for a well-formed reply that answers `nonce`.
[[nodiscard]] bool parse_reply(ByteView datagram, uint32_t nonce, uint32_t& token);

}  // namespace rf::room::connect_token
