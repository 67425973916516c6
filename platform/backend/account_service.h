#pragma once
// The client of the accounts backend, as the game uses it: whether the client is initialised, the
// local user (presence, name, id, custom data of integer entries), updating that user, logging in,
// registering and asking for a password reset. Every call is asynchronous: its completion (a
// success flag and an error text) is handed out by `deliver_completions()`, which the engine glue
// calls once per frame on the main thread, so a completion never arrives from another thread.
// Engine-free: no engine, HTTP or thread headers here.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace rf::backend {

// How the backend counts the local user; only "Playing" means a logged-in, active account.
enum class Presence { Offline, Online, Playing };
std::string_view presence_name(Presence p);

// The account's per-application data table: "gold" and the hero keys, all integers.
using CustomData = std::map<std::string, int32_t>;

struct LocalUser {
  Presence presence = Presence::Offline;
  std::string id;
  std::string user_name;
  CustomData custom_data;
};

using Completion = std::function<void(bool ok, const std::string& error)>;

class AccountService {
 public:
  virtual ~AccountService() = default;

  virtual bool initialised() const = 0;
  // The local user; its custom data is edited here and sent with `update_user`.
  virtual LocalUser& local_user() = 0;
  // Sends the local user's custom data.
  virtual void update_user(Completion done) = 0;
  // A new account (user name, password, e-mail address), sent as that user's update.
  virtual void register_user(const std::string& user_name, const std::string& password, const std::string& email,
                             Completion done) = 0;
  // On success the local user is the account, with its id, name and custom data.
  virtual void log_in(const std::string& user_name, const std::string& password, Completion done) = 0;
  virtual void reset_password(const std::string& user_name, Completion done) = 0;
  // Ends the session: the local user is offline at once; the service forgets the session later.
  // Clients without sessions keep this default, which completes at once.
  virtual void log_out(Completion done) {
    local_user() = LocalUser{};
    if (done) done(true, {});
  }
  // Runs the completions of finished calls, oldest first; call on the main thread.
  virtual void deliver_completions() = 0;
};

}  // namespace rf::backend
