#pragma once
// Keeps the profile and its account together for the whole run, whatever scene is open: takes up
// the session kept from an earlier run, applies the merge rule when an account arrives (login or
// resumed session), and uploads the profile's gold and bought heroes whenever they differ from
// what the service last confirmed, retrying with growing waits while the service cannot be
// reached. Preference keys: "acct_id" (the account the profile last played as), "acct_gold"
// (the balance both last agreed on) and "acct_dirty" (1 while the profile holds changes the
// account has not confirmed). One instance in the engine's singletons; ticked once per frame after
// the accounts client's completions.
#include <memory>
#include <string>
#include <vector>

#include "lobby/account_merge.h"
#include "platform/backend/account_service.h"
#include "platform/engine/engine.h"

namespace rf {

namespace pref {
inline constexpr const char* kAccountId = "acct_id";
inline constexpr const char* kAccountGold = "acct_gold";
inline constexpr const char* kAccountDirty = "acct_dirty";
}  // namespace pref

struct AccountSessionSettings {
  double check_interval_s = 0.5;  // how often the profile is compared with the account (unscaled time)
  double first_retry_s = 1;       // the wait after the first call that could not reach the service
  double max_retry_s = 60;        // waits double up to this
  int first_bought_hero = 6;      // heroes below this index every profile owns; never uploaded
  MergeLimits limits;
};

class AccountSession {
 public:
  static AccountSession* In(const Engine& engine);
  static AccountSession& install(Engine& engine, AccountSessionSettings settings = {});

  explicit AccountSession(AccountSessionSettings settings = {});

  void tick(Engine& engine);
  // A login succeeded: merges the account and the profile. False when the account is not the
  // profile's last one: nothing is changed until the player confirms or cancels.
  // A merge the profile cannot store changes neither side: the account is then not played in this run.
  bool account_arrived(Engine& engine);
  bool confirming() const { return confirming_; }
  // The other account's values replace the profile's.
  void confirm(Engine& engine);
  // Logs out again; the profile is unchanged.
  void cancel(Engine& engine);
  // Logs out here and in the service; the kept session is forgotten.
  void log_out(Engine& engine);
  bool resuming() const { return resume_in_flight_; }
  // The kept session could not be renewed yet (the service did not answer); it will be tried again.
  bool resume_waiting() const { return resume_at_ >= 0; }
  // Nothing left to send: no upload in flight, and the account confirmed what the profile holds
  // (or no account is playing).
  bool settled(Engine& engine);
  // Sends what differs now, without waiting for the next check (the run is ending).
  void upload_now(Engine& engine);
  // Bumped whenever the account state changes, for views that follow it.
  unsigned revision() const { return revision_; }

 private:
  backend::AccountService* service(Engine& engine) const;
  void start_resume(Engine& engine);
  void resumed(Engine& engine, const backend::CallResult& result);
  void check(Engine& engine, backend::AccountService& accounts, double now);
  void upload(Engine& engine, backend::AccountService& accounts, const backend::CustomData& wanted);
  // The profile's write of `holdings`: the gold and each hero it does not own yet.
  std::vector<PrefEntry> holdings_write(Engine& engine, const Holdings& holdings) const;
  // Stores `write` in one step, and only then gives the account the holdings; false (the account is
  // then not played) when the profile could not store it.
  bool take_up(Engine& engine, backend::LocalUser& user, const Holdings& holdings, const std::vector<PrefEntry>& write);
  void mark_dirty(Engine& engine);
  backend::CustomData wanted_data(Engine& engine) const;
  double later(double& wait) const;

  AccountSessionSettings settings_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool started_ = false;
  bool confirming_ = false;
  bool resume_in_flight_ = false;
  double resume_at_ = -1;  // a renewal to try again then; negative: none
  double resume_wait_ = 0;
  bool upload_in_flight_ = false;
  double upload_at_ = 0;
  double upload_wait_ = 0;
  double check_at_ = 0;
  bool differed_ = false;  // the last check found the account behind the profile
  unsigned revision_ = 0;
};

}  // namespace rf
