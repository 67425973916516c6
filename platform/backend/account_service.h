#pragma once
// The client of the accounts backend, as the game uses it: whether the client is initialised, the
// local user (presence, name, id, custom data of integer entries), updating that user, logging in,
// registering, a password reset by code, and a session kept across runs. Every call is
// asynchronous: its completion is handed out by `deliver_completions()`, which the engine glue
// calls once per frame on the main thread, so a completion never arrives from another thread.
// Engine-free: no engine, HTTP or thread headers here.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace rf::backend {

// How the backend counts the local user; only "Playing" means a logged-in, active account.
// "Online" is a held session that the game has not taken up yet (uploads refuse it).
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

// Codes of refusals made by the client itself; the service's own codes ("name_taken",
// "invalid_credentials", ...) come through unchanged.
namespace code {
inline constexpr const char* kNotInitialised = "not_initialised";
inline constexpr const char* kNotLoggedIn = "not_logged_in";
inline constexpr const char* kNoSession = "no_session";
inline constexpr const char* kUnreachable = "unreachable";
inline constexpr const char* kTimedOut = "timed_out";
inline constexpr const char* kBadAnswer = "bad_answer";
inline constexpr const char* kClientBusy = "client_busy";
}  // namespace code

// The outcome of a call: `error` is a plain description for logs; `code` is stable, for the
// interface to say it in the player's language.
struct [[nodiscard]] CallResult {
  bool ok = false;
  std::string error;
  std::string code;
  int retry_after_s = 0;  // with "slow_down": seconds before the next try is worth making
  long status = 0;        // the HTTP status; 0 when the service gave none
};

// Whether a refusal says nothing about the request itself: the service could not be asked.
bool transient(const CallResult& result);

using Completion = std::function<void(bool ok, const std::string& error)>;
using Reply = std::function<void(const CallResult& result)>;

class AccountService {
 public:
  virtual ~AccountService() = default;

  virtual bool initialised() const = 0;
  // The local user; its custom data is edited here and sent with `update_user`.
  virtual LocalUser& local_user() = 0;
  // The account's data as the service last confirmed it (at login, resume or update). Clients
  // that cannot tell keep this default: the local user's data, always counted as confirmed.
  virtual const CustomData& stored_data() { return local_user().custom_data; }
  // Sends the local user's custom data; refused unless the user is "Playing".
  virtual void update_user(Completion done) = 0;
  // A new account; an empty e-mail address means none.
  virtual void register_user(const std::string& user_name, const std::string& password, const std::string& email,
                             Reply done) = 0;
  // On success the local user is the account, with its id, name and custom data.
  virtual void log_in(const std::string& user_name, const std::string& password, Reply done) = 0;
  // Asks for a reset code, sent to the account's e-mail address if it has one.
  virtual void reset_password(const std::string& user_name, Reply done) = 0;
  // Sets a new password with the code of a reset.
  virtual void confirm_reset(const std::string& user_name, const std::string& reset_code,
                             const std::string& new_password, Reply done) = 0;
  // Whether a session of an earlier run is kept, to be taken up by `resume_session`.
  virtual bool has_saved_session() const { return false; }
  // Renews the kept session; on success the local user is its account, as after a login.
  virtual void resume_session(Reply done) {
    if (done) done(CallResult{.error = "no session kept", .code = code::kNoSession});
  }
  // Ends the session, here and in the service, and forgets the kept one: the local user is
  // offline at once. Clients without sessions keep this default, which completes at once.
  virtual void log_out(Completion done) {
    local_user() = LocalUser{};
    if (done) done(true, {});
  }
  // Runs the completions of finished calls, oldest first; call on the main thread.
  virtual void deliver_completions() = 0;
};

}  // namespace rf::backend
