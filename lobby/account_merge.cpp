#include "lobby/account_merge.h"

#include <algorithm>
#include <limits>

namespace rf {
namespace {

std::set<int> joined(const std::set<int>& a, const std::set<int>& b) {
  std::set<int> out = a;
  out.insert(b.begin(), b.end());
  return out;
}

int first_account_gold(int local, std::optional<int> account, int starting) {
  if (account) return *account;
  return local > starting ? local : starting;
}

int same_account_gold(int local, std::optional<int> synced, std::optional<int> account) {
  if (!account || !synced) return local;
  const long long gold = static_cast<long long>(*account) + (static_cast<long long>(local) - *synced);
  return static_cast<int>(std::clamp<long long>(gold, 0, std::numeric_limits<int>::max()));
}

}  // namespace

MergeCase merge_case(const std::string& last_account_id, const std::string& account_id) {
  if (last_account_id.empty()) return MergeCase::first_account;
  return last_account_id == account_id ? MergeCase::same_account : MergeCase::other_account;
}

Holdings merged_holdings(MergeCase which, const Holdings& local, std::optional<int> synced_gold,
                         const AccountHoldings& account, const MergeLimits& limits) {
  Holdings out;
  switch (which) {
    case MergeCase::first_account:
      out = {first_account_gold(local.gold, account.gold, limits.starting_gold), joined(local.heroes, account.heroes)};
      break;
    case MergeCase::same_account:
      out = {same_account_gold(local.gold, synced_gold, account.gold), joined(local.heroes, account.heroes)};
      break;
    case MergeCase::other_account:
      out = {account.gold.value_or(limits.starting_gold), account.heroes};
      break;
  }
  out.gold = std::clamp(out.gold, 0, limits.max_gold);
  return out;
}

}  // namespace rf
