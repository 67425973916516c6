#pragma once
// What a profile and the account that just logged in on it end up holding, by whose account the
// profile last played:
// - a profile that never had an account: the account's gold wins when it has some; without, the
//   profile keeps a balance above the starting 700, else both get 700. Heroes are joined.
// - the profile's own last account: what this profile earned or spent since the two last agreed
//   (the synced gold) is applied to the account's balance, so a login never takes away gold this
//   profile earned, and gold the account gained elsewhere meanwhile is kept too. Heroes are joined.
// - another account, once the player confirmed: the account's gold (700 if it has none) and
//   heroes replace the profile's.
// Pure: no engine, no service.
#include <optional>
#include <set>
#include <string>

#include "data/gold.h"

namespace rf {

struct Holdings {
  int gold = 0;
  std::set<int> heroes;  // bought heroes, by catalogue index
};

struct AccountHoldings {
  std::optional<int> gold;
  std::set<int> heroes;
};

enum class MergeCase { first_account, same_account, other_account };

struct MergeLimits {
  int starting_gold = 700;
  int max_gold = gold::kCeiling;  // what the game and the service hold at most
};

MergeCase merge_case(const std::string& last_account_id, const std::string& account_id);

// `synced_gold`: the balance this profile and its last account last agreed on; none when unknown
// (the profile's balance then wins).
Holdings merged_holdings(MergeCase which, const Holdings& local, std::optional<int> synced_gold,
                         const AccountHoldings& account, const MergeLimits& limits = {});

}  // namespace rf
