// Hand-over tickets on their own: what a node accepts and what it refuses.
#include <gtest/gtest.h>

#include "hand_over_ticket.h"

namespace rf::relay {
namespace {

const TicketKey kKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// The expiries below are set relative to this fixed time, so no result depends on the real clock.
constexpr uint64_t kNow = 1'800'000'000'000;

TicketGrant join_grant() {
  TicketGrant g;
  g.kind = TicketGrant::Kind::CreateRoom;
  g.game_version = "1.0";
  g.room = "arena";
  g.max_players = 6;
  g.visible = false;
  g.open = true;
  return g;
}

TEST(HandOverTicket, ASignedTicketOpensOnItsNodeWithEveryField) {
  const TicketNonce nonce{9, 9, 9};
  // The ticket is bound to one node address and runs out 5 s after kNow. Opening it needs the same
  // key and the same address, as the call below passes.
  const auto ticket = sign_ticket(join_grant(), "10.0.0.2:7771", kNow + 5000, nonce, kKey);
  ASSERT_FALSE(ticket.empty());
  OpenedTicket opened;
  ASSERT_EQ(open_ticket(room::ByteView(ticket), kKey, "10.0.0.2:7771", kNow, opened), TicketCheck::Valid);
  EXPECT_EQ(opened.grant.kind, TicketGrant::Kind::CreateRoom);
  EXPECT_EQ(opened.grant.game_version, "1.0");
  EXPECT_EQ(opened.grant.room, "arena");
  EXPECT_EQ(opened.grant.max_players, 6);
  EXPECT_FALSE(opened.grant.visible);
  EXPECT_TRUE(opened.grant.open);
  EXPECT_EQ(opened.nonce, nonce);
  EXPECT_EQ(opened.expires_unix_ms, kNow + 5000);
}

TEST(HandOverTicket, ForgedTamperedMisdirectedAndExpiredTicketsAreRefused) {
  const auto good = sign_ticket(join_grant(), "node-b:7771", kNow + 5000, TicketNonce{}, kKey);
  TicketKey other = kKey;
  // Flips one bit of a copy of the key (1 becomes 0), so even the nearest wrong key has to fail.
  other[0] ^= 1;
  auto tampered = good;
  tampered[30] ^= 0x20;  // a byte of the signed body
  auto truncated = good;
  // Too short to be a whole ticket, so the answer is Malformed, while a full-length ticket with a
  // changed byte is Forged.
  truncated.resize(20);
  struct Case {
    const char* what;
    std::vector<uint8_t> ticket;
    std::string node;
    uint64_t now;
    TicketCheck expected;
  } cases[] = {
      {"signed with another secret", sign_ticket(join_grant(), "node-b:7771", kNow + 5000, TicketNonce{}, other),
       "node-b:7771", kNow, TicketCheck::Forged},
      {"a byte changed", tampered, "node-b:7771", kNow, TicketCheck::Forged},
      {"cut short", truncated, "node-b:7771", kNow, TicketCheck::Malformed},
      {"empty", {}, "node-b:7771", kNow, TicketCheck::Malformed},
      {"for another node", good, "node-c:7771", kNow, TicketCheck::OtherNode},
      {"at its expiry", good, "node-b:7771", kNow + 5000, TicketCheck::Expired},
      {"long after", good, "node-b:7771", kNow + 60000, TicketCheck::Expired},
  };
  // The expiry is exclusive: a ticket that expires at kNow + 5000 is already Expired when opened
  // at exactly that time. The last four cases leave the ticket bytes intact or empty and vary just
  // the node or the time.
  for (const Case& c : cases) {
    OpenedTicket opened;
    EXPECT_EQ(open_ticket(room::ByteView(c.ticket), kKey, c.node, c.now, opened), c.expected) << c.what;
  }
}

TEST(HandOverTicket, FieldsTooLongForATicketMakeNone) {
  TicketGrant g = join_grant();
  // A 65-character room name is too long. Signing reports that with an empty vector, so a caller
  // must check for one before handing the ticket out.
  g.room = std::string(65, 'r');
  EXPECT_TRUE(sign_ticket(g, "node", kNow, TicketNonce{}, kKey).empty());
}

}  // namespace
}  // namespace rf::relay
