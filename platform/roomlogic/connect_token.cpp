/*
 * Builds and checks the exchange's datagrams. Request and reply share one layout, so make and
 * parse do the byte work, while the public functions choose the kind and check the field that must
 * be zero or match.
 */
#include "connect_token.h"

namespace rf::room::connect_token {
namespace {

constexpr uint8_t kVersion = 1;
constexpr uint8_t kRequest = 'Q';
constexpr uint8_t kReply = 'A';

// 0xFF 0xFF 'R' 'F' kind version 0 0 | nonce (4, big-endian) | token or zero (4)
Datagram make(uint8_t kind, uint32_t nonce, uint32_t value) {
  Datagram d{0xFF, 0xFF, 'R', 'F', kind, kVersion, 0, 0};
  for (int i = 0; i < 4; ++i) {
    // Most significant byte first, as read32 expects: nonce 0x01020304 is stored as 01 02 03 04.
    d[8 + i] = static_cast<uint8_t>(nonce >> (24 - 8 * i));
    d[12 + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
  return d;
}

uint32_t read32(ByteView d, size_t at) {
  return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | uint32_t(d[at + 3]);
}

bool parse(ByteView d, uint8_t kind, uint32_t& nonce, uint32_t& value) {
  // The length is tested first, which keeps the fixed indexes here and in read32 within bounds.
  if (d.size() != kDatagramBytes || !has_magic(d) || d[4] != kind || d[5] != kVersion) return false;
  nonce = read32(d, 8);
  value = read32(d, 12);
  return true;
}

}  // namespace

bool has_magic(ByteView d) { return d.size() >= 4 && d[0] == 0xFF && d[1] == 0xFF && d[2] == 'R' && d[3] == 'F'; }

Datagram make_request(uint32_t nonce) { return make(kRequest, nonce, 0); }

bool parse_request(ByteView datagram, uint32_t& nonce) {
  uint32_t zero = 0;
  return parse(datagram, kRequest, nonce, zero) && zero == 0;
}

Datagram make_reply(uint32_t nonce, uint32_t token) { return make(kReply, nonce, token); }

bool parse_reply(ByteView datagram, uint32_t nonce, uint32_t& token) {
  uint32_t echoed = 0;
  // The token is written before the nonce is compared, so use it only when this returns true.
  return parse(datagram, kReply, echoed, token) && echoed == nonce;
}

}  // namespace rf::room::connect_token
