#pragma once
// The ticket a region's entry node gives a client it sends to another node: what it may do there
// (join one room, or create one), for which node, until when, and a random nonce so that the target
// takes it once. Signed with a keyed hash (libsodium BLAKE2b) under the region's shared secret, so
// that only the region's nodes can make one; the client carries it unread.
//
//   u8 format | u8 kind | u64 expiry (Unix ms, big-endian) | nonce[16] | u8 max players | u8 flags
//   | text node | text game version | text room | mac[32]        (text: u8 length + bytes)
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "region_link.h"
#include "wire_types.h"

namespace rf::relay {

using TicketKey = std::array<uint8_t, 16>;
using TicketNonce = std::array<uint8_t, 16>;

enum class TicketCheck { Valid, Malformed, Forged, Expired, OtherNode };
const char* ticket_check_text(TicketCheck check);

struct OpenedTicket {
  TicketGrant grant;
  TicketNonce nonce{};
  uint64_t expires_unix_ms = 0;
};

// Empty when a field is too long for a ticket.
std::vector<uint8_t> sign_ticket(const TicketGrant& grant, const std::string& node, uint64_t expires_unix_ms,
                                 const TicketNonce& nonce, const TicketKey& key);
// Checks the signature first (nothing unsigned is read), then the node and the expiry.
TicketCheck open_ticket(room::ByteView ticket, const TicketKey& key, const std::string& node, uint64_t now_unix_ms,
                        OpenedTicket& out);

}  // namespace rf::relay
