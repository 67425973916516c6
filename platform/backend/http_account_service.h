#pragma once
// The account client for a real ringfire-accounts service, over HTTP+JSON. Initialised means a
// service URL (http:// or https://) is configured; it says nothing about whether the service
// answers, which each call finds out. Calls never block: each is a transfer on a libcurl multi
// handle that deliver_completions() drives a step at a time, once per frame, and a service that
// does not answer ends the call with an error after the timeout. No curl in this header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/backend/account_service.h"

namespace rf::backend {

struct HttpAccountSettings {
  std::string url;                     // e.g. http://127.0.0.1:8780
  uint32_t timeout_ms = 10000;         // a whole call, connecting included
  uint32_t connect_timeout_ms = 5000;
  size_t max_pending = 64;             // calls in flight; past it a call fails at the next delivery
  size_t max_response_bytes = 64 * 1024;
};

class HttpAccountService : public AccountService {
 public:
  static constexpr const char* kNotInitialised = "not initialised";
  static constexpr const char* kNotLoggedIn = "not logged in";
  static constexpr const char* kTimedOut = "the accounts service did not answer in time";

  explicit HttpAccountService(HttpAccountSettings settings);
  ~HttpAccountService() override;
  HttpAccountService(const HttpAccountService&) = delete;
  HttpAccountService& operator=(const HttpAccountService&) = delete;

  // Whether a string is a URL this client can use.
  static bool usable_url(const std::string& url);

  bool initialised() const override;
  LocalUser& local_user() override;
  void update_user(Completion done) override;
  void register_user(const std::string& user_name, const std::string& password, const std::string& email,
                     Completion done) override;
  void log_in(const std::string& user_name, const std::string& password, Completion done) override;
  void reset_password(const std::string& user_name, Completion done) override;
  void log_out(Completion done) override;
  void deliver_completions() override;

  size_t in_flight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rf::backend
