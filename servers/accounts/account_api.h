#pragma once
// The account service's request handling, without sockets: a parsed request in, a JSON response
// out through `reply` (called exactly once, at once or after a password hash). The HTTP server,
// the tests and the fuzz target all drive this same object.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "account_settings.h"
#include "account_store.h"
#include "hash_runner.h"
#include "login_throttle.h"
#include "rate_limiter.h"
#include "user_name.h"

namespace rf::accounts {

struct ApiRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // "/v1/login", query allowed
  std::string authorization;
  std::string body;
  std::string peer;  // the client's address, for the per-address limits (a proxy's client when it is trusted)
  // The body's media type as sent (empty: none); in-process callers send JSON.
  std::string content_type = "application/json";
  std::string origin;  // the Origin header of a browser's cross-origin call; empty: none
};

struct ApiResponse {
  int status = 200;
  std::string body;  // JSON, or text for the metrics page
  std::string content_type = "application/json";
  uint32_t retry_after_s = 0;  // non-zero: sent as a Retry-After header
  std::vector<std::pair<std::string, std::string>> headers;  // more header fields (Allow, WWW-Authenticate...)
};

using Reply = std::function<void(ApiResponse)>;

// Counters for the metrics page; touched on the request thread only.
struct ApiStats {
  uint64_t requests = 0;
  uint64_t status_2xx = 0, status_4xx = 0, status_5xx = 0;
  uint64_t registrations = 0;
  uint64_t logins_ok = 0, logins_failed = 0, logins_limited = 0;
  uint64_t refreshes = 0, refresh_reuses = 0;
  uint64_t updates = 0;
  uint64_t resets_requested = 0, resets_done = 0;
  uint64_t hash_busy = 0;
  uint64_t bad_input = 0;
};

class AccountApi {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds since the epoch

  // Hashes one dummy password at the configured cost, so that unknown users cost the same.
  AccountApi(const ApiSettings& settings, AccountStore& store, HashRunner& hasher, ApiStats& stats, Clock clock = {});

  void handle(const ApiRequest& request, Reply reply);
  // Where reset requests go once answered (by the name's key); false when it cannot take one.
  // Without one, a reset is looked up and stored on the calling thread.
  using ResetSink = std::function<bool(const std::string& name_key)>;
  void set_reset_sink(ResetSink sink) { reset_sink_ = std::move(sink); }
  // Failed-login waits kept elsewhere (shared by several instances); without, in this process.
  void set_login_failures(LoginFailures& shared) { login_failures_ = &shared; }
  // Reset messages stored elsewhere (by the sink's worker), for the counters.
  void count_resets(uint64_t n) { stats_.resets_requested += n; }
  // Drops expired sessions and reset tokens.
  void maintain();

  static ApiResponse error(int status, const std::string& code, const std::string& message);
  // 405 naming the methods the path takes (a GET path takes HEAD too).
  static ApiResponse method_not_allowed(const std::string& method, const std::string& allow);

 private:
  void do_register(const ApiRequest& r, Reply reply);
  void do_login(const ApiRequest& r, Reply reply);
  void do_me(const ApiRequest& r, Reply reply);
  void do_patch_data(const ApiRequest& r, Reply reply);
  void do_refresh(const ApiRequest& r, Reply reply);
  void do_logout(const ApiRequest& r, Reply reply);
  void do_reset(const ApiRequest& r, Reply reply);
  void do_reset_confirm(const ApiRequest& r, Reply reply);

  // The session of the request's bearer token, or none (and `reply` answered 401).
  std::optional<SessionRecord> authorise(const ApiRequest& r, const Reply& reply);
  ApiResponse account_body(const AccountRecord& a, const CustomData& data, const std::string& token = "",
                           const std::string& refresh = "") const;
  // A new session and refresh token in `family`: the body of a login or a refresh.
  ApiResponse issue_session(const AccountRecord& a, int64_t family);
  UserName user_name(const std::string& typed) const;
  bool check_password(const std::string& password, std::string& why) const;
  bool hash_allowed(const ApiRequest& r, const Reply& reply);
  // Spends one event of `limiter` for `key`; false with `reply` answered 429 and the bucket's real wait.
  bool spend_or_refuse(RateLimiter& limiter, const std::string& key, const std::string& message, const Reply& reply);
  // The value of a custom-data entry the game keeps; throws a refusal naming the key otherwise.
  int32_t checked_value(const std::string& key, const nlohmann::json& value) const;
  int64_t now_ms() const;

  ApiSettings settings_;
  AccountStore& store_;
  HashRunner& hasher_;
  ApiStats& stats_;
  Clock clock_;
  std::string dummy_hash_;
  LoginThrottle login_throttle_;
  LoginFailures* login_failures_ = &login_throttle_;
  RateLimiter address_hashes_, account_resets_, address_refreshes_, address_registrations_;
  ResetSink reset_sink_;
};

}  // namespace rf::accounts
