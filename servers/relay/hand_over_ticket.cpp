/*
 * Packs a grant into a compact binary ticket and unpacks it at the receiving node. sign_ticket()
 * writes the fields in a fixed order, then appends a keyed hash over the bytes before it;
 * open_ticket() recomputes that hash before it interprets any field, so the two must agree on the
 * offsets and the key. Nothing is remembered between calls: taking a nonce just once is left to
 * the caller.
 */
#include "hand_over_ticket.h"

#include <sodium.h>

#include "wire_messages.h"

namespace rf::relay {
namespace {

constexpr uint8_t kFormat = 1;
constexpr size_t kMacBytes = 32;
constexpr size_t kMaxText = 64;

// The length goes into one byte, which holds because sign_ticket() refuses texts above kMaxText
// beforehand.
void put_text(std::vector<uint8_t>& out, const std::string& text) {
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

bool get_text(room::ByteView in, size_t& at, std::string& out) {
  // Tested left to right, so the length byte is read only once it is known to exist. With at = 28
  // and a length of 5, the input must hold at least 34 bytes; on failure at stays put.
  if (at >= in.size() || in[at] > kMaxText || at + 1 + in[at] > in.size()) return false;
  out.assign(reinterpret_cast<const char*>(in.data() + at + 1), in[at]);
  at += 1 + in[at];
  return true;
}

std::array<uint8_t, kMacBytes> mac_of(const uint8_t* data, size_t size, const TicketKey& key) {
  std::array<uint8_t, kMacBytes> mac{};
  crypto_generichash(mac.data(), mac.size(), data, size, key.data(), key.size());
  return mac;
}

}  // namespace

const char* ticket_check_text(TicketCheck check) {
  switch (check) {
    case TicketCheck::Valid: return "valid";
    case TicketCheck::Malformed: return "malformed ticket";
    case TicketCheck::Forged: return "ticket not signed by this region";
    case TicketCheck::Expired: return "ticket expired";
    case TicketCheck::OtherNode: return "ticket is for another node";
  }
  return "bad ticket";
}

std::vector<uint8_t> sign_ticket(const TicketGrant& grant, const std::string& node, uint64_t expires_unix_ms,
                                 const TicketNonce& nonce, const TicketKey& key) {
  if (node.size() > kMaxText || grant.game_version.size() > kMaxText || grant.room.size() > kMaxText) return {};
  std::vector<uint8_t> out{kFormat, static_cast<uint8_t>(grant.kind)};
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(expires_unix_ms >> (8 * i)));
  out.insert(out.end(), nonce.begin(), nonce.end());
  out.push_back(grant.max_players);
  out.push_back(static_cast<uint8_t>((grant.visible ? 1 : 0) | (grant.open ? 2 : 0)));
  put_text(out, node);
  put_text(out, grant.game_version);
  put_text(out, grant.room);
  const auto mac = mac_of(out.data(), out.size(), key);
  out.insert(out.end(), mac.begin(), mac.end());
  // Three texts of 64 bytes make 28 + 3 + 192 + 32 = 255 bytes; a total above kTicketBytes gives
  // an empty result too, as open_ticket() would refuse it.
  return out.size() <= room::limits::kTicketBytes ? out : std::vector<uint8_t>{};
}

TicketCheck open_ticket(room::ByteView ticket, const TicketKey& key, const std::string& node, uint64_t now_unix_ms,
                        OpenedTicket& out) {
  constexpr size_t kFixed = 2 + 8 + 16 + 2;
  // 28 fixed bytes, three empty texts of one length byte each and the hash make at least 63 bytes,
  // so the fixed offsets below stay in range.
  if (ticket.size() < kFixed + 3 + kMacBytes || ticket.size() > room::limits::kTicketBytes) return TicketCheck::Malformed;
  const size_t body = ticket.size() - kMacBytes;
  const auto mac = mac_of(ticket.data(), body, key);
  if (sodium_memcmp(mac.data(), ticket.data() + body, kMacBytes) != 0) return TicketCheck::Forged;
  if (ticket[0] != kFormat || (ticket[1] != 1 && ticket[1] != 2)) return TicketCheck::Malformed;
  out.grant.kind = static_cast<TicketGrant::Kind>(ticket[1]);
  out.expires_unix_ms = 0;
  for (int i = 0; i < 8; ++i) out.expires_unix_ms = out.expires_unix_ms << 8 | ticket[2 + i];
  std::copy(ticket.begin() + 10, ticket.begin() + 26, out.nonce.begin());
  out.grant.max_players = ticket[26];
  out.grant.visible = (ticket[27] & 1) != 0;
  out.grant.open = (ticket[27] & 2) != 0;
  size_t at = kFixed;
  std::string target;
  const room::ByteView signed_part = ticket.first(body);
  // The last test turns away bytes left over after the room text.
  if (!get_text(signed_part, at, target) || !get_text(signed_part, at, out.grant.game_version) ||
      !get_text(signed_part, at, out.grant.room) || at != body)
    return TicketCheck::Malformed;
  if (target != node) return TicketCheck::OtherNode;
  if (now_unix_ms >= out.expires_unix_ms) return TicketCheck::Expired;
  return TicketCheck::Valid;
}

}  // namespace rf::relay
