#include "lobby/account_session.h"

#include "data/Scr_GameData.h"
#include "data/pref_keys.h"
#include "data/profile_write.h"

namespace rf {
namespace {

bool in_sync(const backend::CustomData& wanted, const backend::CustomData& stored) {
  for (const auto& [key, value] : wanted) {
    const auto it = stored.find(key);
    if (it == stored.end() || it->second != value) return false;
  }
  return true;
}

int hero_count(Engine& engine) {
  const Scr_GameData* data = Scr_GameData::In(engine);
  return data ? static_cast<int>(data->hero_data.size()) : 0;
}

bool playing(backend::AccountService& accounts) { return accounts.local_user().presence == backend::Presence::Playing; }

// Adds `key` = `value` to a write unless the profile holds that already.
void add_if_changed(std::vector<PrefEntry>& write, const PreferenceStore& prefs, const std::string& key, int value) {
  if (!prefs.has_key(key) || prefs.get_int(key) != value) write.push_back({key, value});
}

}  // namespace

AccountSession* AccountSession::In(const Engine& engine) { return engine.singletons().get<AccountSession>(); }

AccountSession& AccountSession::install(Engine& engine, AccountSessionSettings settings) {
  auto session = std::make_shared<AccountSession>(settings);
  AccountSession& out = *session;
  engine.singletons().set(std::move(session));
  return out;
}

AccountSession::AccountSession(AccountSessionSettings settings) : settings_(settings) {}

backend::AccountService* AccountSession::service(Engine& engine) const {
  auto* accounts = engine.singletons().get<backend::AccountService>();
  return accounts && accounts->initialised() ? accounts : nullptr;
}

void AccountSession::tick(Engine& engine) {
  backend::AccountService* accounts = service(engine);
  if (!accounts) return;
  const double now = engine.clock().unscaled_time();
  if (!started_) {
    started_ = true;
    if (accounts->has_saved_session()) start_resume(engine);
  }
  if (resume_at_ >= 0 && now >= resume_at_ && !resume_in_flight_ && !playing(*accounts) && !confirming_) {
    resume_at_ = -1;
    if (accounts->has_saved_session()) start_resume(engine);
  }
  if (now < check_at_) return;
  check_at_ = now + settings_.check_interval_s;
  check(engine, *accounts, now);
}

void AccountSession::start_resume(Engine& engine) {
  backend::AccountService* accounts = service(engine);
  if (!accounts) return;
  resume_in_flight_ = true;
  ++revision_;
  std::weak_ptr<bool> alive = alive_;
  accounts->resume_session([this, alive, &engine](const backend::CallResult& result) {
    if (alive.lock()) resumed(engine, result);
  });
}

void AccountSession::resumed(Engine& engine, const backend::CallResult& result) {
  resume_in_flight_ = false;
  ++revision_;
  backend::AccountService* accounts = service(engine);
  if (!accounts) return;
  if (result.ok) {
    resume_wait_ = 0;
    engine.log().info("Session resumed: ID " + accounts->local_user().id);
    account_arrived(engine);
    return;
  }
  if (backend::transient(result)) {
    // The service is away: the kept session stays, the profile plays on, and the renewal is tried again.
    if (resume_wait_ <= 0) engine.log().info("The account session waits for the service: " + result.error);
    resume_at_ = engine.clock().unscaled_time() + later(resume_wait_);
    return;
  }
  engine.log().info("The kept account session has ended: " + result.error);
}

bool AccountSession::account_arrived(Engine& engine) {
  backend::AccountService* accounts = service(engine);
  if (!accounts) return false;
  backend::LocalUser& user = accounts->local_user();
  PreferenceStore& prefs = engine.prefs();
  ++revision_;
  const MergeCase which = merge_case(prefs.get_string(pref::kAccountId), user.id);
  if (which == MergeCase::other_account) {
    // Held, not playing, until the player says which values to keep: nothing may upload meanwhile.
    confirming_ = true;
    user.presence = backend::Presence::Online;
    return false;
  }
  const int count = hero_count(engine);
  Holdings local{prefs.get_int(pref::kGold), {}};
  AccountHoldings account;
  for (int i = settings_.first_bought_hero; i < count; ++i) {
    if (prefs.get_int(pref::hero(i)) == 1) local.heroes.insert(i);
    if (const auto it = user.custom_data.find(pref::hero(i)); it != user.custom_data.end() && it->second != 0)
      account.heroes.insert(i);
  }
  if (const auto it = user.custom_data.find(pref::kGold); it != user.custom_data.end()) account.gold = it->second;
  std::optional<int> synced;
  if (prefs.has_key(pref::kAccountGold)) synced = prefs.get_int(pref::kAccountGold);
  const Holdings holdings = merged_holdings(which, local, synced, account, settings_.limits);
  std::vector<PrefEntry> merged = holdings_write(engine, holdings);
  merged.push_back({pref::kAccountId, user.id});
  if (!take_up(engine, user, holdings, merged)) return true;
  check_at_ = 0;
  upload_at_ = 0;
  upload_wait_ = 0;
  return true;
}

void AccountSession::confirm(Engine& engine) {
  backend::AccountService* accounts = service(engine);
  if (!confirming_ || !accounts) return;
  confirming_ = false;
  ++revision_;
  backend::LocalUser& user = accounts->local_user();
  AccountHoldings account;
  for (int i = settings_.first_bought_hero; i < hero_count(engine); ++i)
    if (const auto it = user.custom_data.find(pref::hero(i)); it != user.custom_data.end() && it->second != 0)
      account.heroes.insert(i);
  if (const auto it = user.custom_data.find(pref::kGold); it != user.custom_data.end()) account.gold = it->second;
  const Holdings holdings = merged_holdings(MergeCase::other_account, {}, std::nullopt, account, settings_.limits);
  std::vector<PrefEntry> replaced = holdings_write(engine, holdings);
  // Bought heroes of the earlier account leave this profile with it.
  for (int i = settings_.first_bought_hero; i < hero_count(engine); ++i)
    if (!holdings.heroes.contains(i) && engine.prefs().get_int(pref::hero(i)) != 0)
      replaced.push_back({pref::hero(i), 0});
  replaced.push_back({pref::kAccountId, user.id});
  replaced.push_back({pref::kAccountGold, holdings.gold});
  add_if_changed(replaced, engine.prefs(), pref::kAccountDirty, 0);  // the profile holds the account's values now
  user.presence = backend::Presence::Playing;
  if (!take_up(engine, user, holdings, replaced)) return;
  check_at_ = 0;
  upload_at_ = 0;
}

void AccountSession::cancel(Engine& engine) {
  if (!confirming_) return;
  confirming_ = false;
  log_out(engine);
}

void AccountSession::log_out(Engine& engine) {
  confirming_ = false;
  resume_at_ = -1;
  ++revision_;
  backend::AccountService* accounts = service(engine);
  if (!accounts) return;
  DebugLog& log = engine.log();
  accounts->log_out([&log](bool ok, const std::string& error) {
    log.info(ok ? std::string("Logged out") : "Log-out not confirmed by the service: " + error);
  });
}

std::vector<PrefEntry> AccountSession::holdings_write(Engine& engine, const Holdings& holdings) const {
  std::vector<PrefEntry> write{{pref::kGold, holdings.gold}};
  for (const int i : holdings.heroes) add_if_changed(write, engine.prefs(), pref::hero(i), 1);
  return write;
}

bool AccountSession::take_up(Engine& engine, backend::LocalUser& user, const Holdings& holdings,
                             const std::vector<PrefEntry>& write) {
  if (!save_together(engine, write, "the account's merge with this profile")) {
    // Neither side changes: the account is not played in this run, so nothing of the profile's
    // older values can be uploaded over it; the merge is made again at the next login.
    user.presence = backend::Presence::Online;
    engine.log().info("The account " + user.id + " is not played in this run: the profile could not take its values");
    return false;
  }
  user.custom_data[pref::kGold] = holdings.gold;
  for (const int i : holdings.heroes) user.custom_data[pref::hero(i)] = 1;
  return true;
}

backend::CustomData AccountSession::wanted_data(Engine& engine) const {
  PreferenceStore& prefs = engine.prefs();
  backend::CustomData wanted{{pref::kGold, prefs.get_int(pref::kGold)}};
  for (int i = settings_.first_bought_hero; i < hero_count(engine); ++i)
    if (prefs.get_int(pref::hero(i)) == 1) wanted[pref::hero(i)] = 1;
  return wanted;
}

void AccountSession::check(Engine& engine, backend::AccountService& accounts, double now) {
  if (confirming_) return;
  PreferenceStore& prefs = engine.prefs();
  const backend::CustomData wanted = wanted_data(engine);
  if (!playing(accounts)) {
    // Earned or spent with no account playing: the next session's merge must carry it over.
    if (!prefs.get_string(pref::kAccountId).empty() && prefs.has_key(pref::kAccountGold) &&
        prefs.get_int(pref::kAccountGold) != wanted.at(pref::kGold))
      mark_dirty(engine);
    return;
  }
  if (in_sync(wanted, accounts.stored_data())) {
    differed_ = false;
    // Both or neither: a clean mark beside an older synced balance would hide what differs.
    std::vector<PrefEntry> synced;
    add_if_changed(synced, prefs, pref::kAccountGold, wanted.at(pref::kGold));
    if (prefs.get_int(pref::kAccountDirty) != 0) synced.push_back({pref::kAccountDirty, 0});
    if (!synced.empty()) save_or_log(engine, synced, "the account's confirmed balance");
    upload_wait_ = 0;
    return;
  }
  mark_dirty(engine);
  // A difference seen for the first time may be an upload of the lobby or the shop on its way:
  // sent only if it is still there at the next check.
  const bool seen_before = differed_;
  differed_ = true;
  if (!seen_before || upload_in_flight_ || now < upload_at_) return;
  upload(engine, accounts, wanted);
}

void AccountSession::upload(Engine& engine, backend::AccountService& accounts, const backend::CustomData& wanted) {
  for (const auto& [key, value] : wanted) accounts.local_user().custom_data[key] = value;
  upload_in_flight_ = true;
  std::weak_ptr<bool> alive = alive_;
  accounts.update_user([this, alive, &engine](bool ok, const std::string& error) {
    if (ok)
      engine.log().info("Saved");
    else
      engine.log().error("Failed: " + error);
    if (!alive.lock()) return;
    upload_in_flight_ = false;
    if (ok)
      upload_wait_ = 0;
    else
      upload_at_ = engine.clock().unscaled_time() + later(upload_wait_);
    check_at_ = 0;
  });
}

bool AccountSession::settled(Engine& engine) {
  backend::AccountService* accounts = service(engine);
  if (!accounts) return true;
  if (upload_in_flight_ || resume_in_flight_) return false;
  return !playing(*accounts) || in_sync(wanted_data(engine), accounts->stored_data());
}

void AccountSession::upload_now(Engine& engine) {
  backend::AccountService* accounts = service(engine);
  if (!accounts || confirming_ || upload_in_flight_ || !playing(*accounts)) return;
  const backend::CustomData wanted = wanted_data(engine);
  if (!in_sync(wanted, accounts->stored_data())) upload(engine, *accounts, wanted);
}

void AccountSession::mark_dirty(Engine& engine) {
  std::vector<PrefEntry> dirty;
  add_if_changed(dirty, engine.prefs(), pref::kAccountDirty, 1);
  if (!dirty.empty()) save_or_log(engine, dirty, "the mark of values the account lacks");
}

double AccountSession::later(double& wait) const {
  wait = wait <= 0 ? settings_.first_retry_s : std::min(wait * 2, settings_.max_retry_s);
  return wait;
}

}  // namespace rf
