#pragma once
// The account client for a real ringfire-accounts service, over HTTP+JSON. Initialised means a
// service URL (http:// or https://) is configured; it says nothing about whether the service
// answers, which each call finds out. Calls never block: each is an exchange on the build's
// transport (http_transport.h: libcurl on the desktop, fetch in the browser) that
// deliver_completions() moves on once per frame, and a service that does not answer ends the call
// with an error after the timeout.
//
// Sessions outlive a run: the refresh token of a login is kept in `session_file` (owner-only) and
// renewed, with rotation, by `resume_session` and whenever an authorised call is refused with 401
// (once; the call is then sent again). One renewal is in flight at a time: presenting a spent
// token would make the service end every session of the login. No curl in this header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/backend/account_service.h"
#include "platform/backend/http_transport.h"

namespace rf::backend {

struct HttpAccountSettings {
  std::string url;                     // e.g. http://127.0.0.1:8780
  uint32_t timeout_ms = 10000;         // a whole call, connecting included
  uint32_t connect_timeout_ms = 5000;
  size_t max_pending = 64;             // calls in flight; past it a call fails at the next delivery
  size_t max_response_bytes = 64 * 1024;
  std::string session_file;            // where the refresh token is kept; empty: sessions last one run
};

class HttpAccountService : public AccountService {
 public:
  static constexpr const char* kNotInitialised = "not initialised";
  static constexpr const char* kNotLoggedIn = "not logged in";
  static constexpr const char* kTimedOut = "the accounts service did not answer in time";

  // On the build's own transport (make_http_transport), or on `transport`; without one it is not initialised.
  explicit HttpAccountService(HttpAccountSettings settings);
  HttpAccountService(HttpAccountSettings settings, std::unique_ptr<HttpTransport> transport);
  ~HttpAccountService() override;
  HttpAccountService(const HttpAccountService&) = delete;
  HttpAccountService& operator=(const HttpAccountService&) = delete;

  // Whether a string is a URL this client can use.
  static bool usable_url(const std::string& url);

  bool initialised() const override;
  LocalUser& local_user() override;
  const CustomData& stored_data() override;
  void update_user(Completion done) override;
  void register_user(const std::string& user_name, const std::string& password, const std::string& email,
                     Reply done) override;
  void log_in(const std::string& user_name, const std::string& password, Reply done) override;
  void reset_password(const std::string& user_name, Reply done) override;
  void confirm_reset(const std::string& user_name, const std::string& reset_code, const std::string& new_password,
                     Reply done) override;
  bool has_saved_session() const override;
  void resume_session(Reply done) override;
  void log_out(Completion done) override;
  void deliver_completions() override;

  size_t in_flight() const;
  // Renewals of the session so far (the run's start, and after 401s); for tests and reports.
  size_t renewals() const;
  // The last trouble with the session file (never the token); empty when none.
  const std::string& session_file_error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rf::backend
